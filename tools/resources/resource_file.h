// The executable's resource attributes on the emulated platform, and the blob
// that carries them: the build compiles the definition file
// (definition_parser.h) into a blob, puts it in the executable's own ELF
// section (elf_section.h), and the dump tool lists it (describe.h).
//
// Blob: "MVRS", u32 format version (1), u32 attribute count, then for each
// attribute: u32 name length, the name, u32 type code, u32 data size, data.
// All integers little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace resources {

// Type codes of the attributes, four characters as the platform spells them.
constexpr uint32_t TypeCode(const char (&c)[5]) {
  return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
         uint32_t(uint8_t(c[3]));
}
inline constexpr uint32_t kMimeStringType = TypeCode("MIMS");
inline constexpr uint32_t kVersionInfoType = TypeCode("APPV");
inline constexpr uint32_t kLargeIconType = TypeCode("ICON");
inline constexpr uint32_t kMiniIconType = TypeCode("MICN");

struct Attribute {
  std::string name;
  uint32_t type = 0;
  std::vector<uint8_t> data;
};

// The application version record: five u32 fields, then a 64-byte and a
// 256-byte zero-padded text.
struct AppVersion {
  uint32_t major = 0, middle = 0, minor = 0, variety = 0, internal = 0;
  std::string shortInfo, longInfo;
};
inline constexpr size_t kAppVersionSize = 5 * 4 + 64 + 256;
std::vector<uint8_t> PackAppVersion(const AppVersion& version);
bool UnpackAppVersion(const std::vector<uint8_t>& data, AppVersion& version);

// The blob of `attributes`, and back; UnpackBlob names what is cut off.
std::vector<uint8_t> PackBlob(const std::vector<Attribute>& attributes);
bool UnpackBlob(const std::vector<uint8_t>& blob, std::vector<Attribute>& attributes, std::string& error);

}  // namespace resources
