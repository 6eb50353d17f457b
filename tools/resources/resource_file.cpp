#include "tools/resources/resource_file.h"

#include <cstring>

namespace resources {
namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

bool GetU32(const std::vector<uint8_t>& in, size_t& at, uint32_t& v) {
  if (at > in.size() || in.size() - at < 4) return false;
  v = uint32_t(in[at]) | uint32_t(in[at + 1]) << 8 | uint32_t(in[at + 2]) << 16 | uint32_t(in[at + 3]) << 24;
  at += 4;
  return true;
}

}  // namespace

std::vector<uint8_t> PackAppVersion(const AppVersion& v) {
  std::vector<uint8_t> out;
  for (uint32_t field : {v.major, v.middle, v.minor, v.variety, v.internal}) PutU32(out, field);
  auto text = [&](const std::string& s, size_t room) {
    for (size_t i = 0; i < room; ++i) out.push_back(i < s.size() && i + 1 < room ? uint8_t(s[i]) : 0);
  };
  text(v.shortInfo, 64);
  text(v.longInfo, 256);
  return out;
}

bool UnpackAppVersion(const std::vector<uint8_t>& data, AppVersion& v) {
  if (data.size() != kAppVersionSize) return false;
  size_t at = 0;
  for (uint32_t* field : {&v.major, &v.middle, &v.minor, &v.variety, &v.internal}) GetU32(data, at, *field);
  auto text = [&](size_t room) {
    std::string s;
    for (size_t i = 0; i < room && data[at + i] != 0; ++i) s.push_back(char(data[at + i]));
    at += room;
    return s;
  };
  v.shortInfo = text(64);
  v.longInfo = text(256);
  return true;
}

std::vector<uint8_t> PackBlob(const std::vector<Attribute>& attributes) {
  std::vector<uint8_t> blob = {'M', 'V', 'R', 'S'};
  PutU32(blob, 1);
  PutU32(blob, uint32_t(attributes.size()));
  for (const Attribute& a : attributes) {
    PutU32(blob, uint32_t(a.name.size()));
    blob.insert(blob.end(), a.name.begin(), a.name.end());
    PutU32(blob, a.type);
    PutU32(blob, uint32_t(a.data.size()));
    blob.insert(blob.end(), a.data.begin(), a.data.end());
  }
  return blob;
}

bool UnpackBlob(const std::vector<uint8_t>& blob, std::vector<Attribute>& attributes, std::string& error) {
  attributes.clear();
  size_t at = 4;
  uint32_t version = 0, count = 0;
  if (blob.size() < 12 || std::memcmp(blob.data(), "MVRS", 4) != 0 || !GetU32(blob, at, version) || version != 1 ||
      !GetU32(blob, at, count)) {
    error = "not a resource blob of format 1";
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    Attribute a;
    uint32_t nameSize = 0, dataSize = 0;
    if (!GetU32(blob, at, nameSize) || blob.size() - at < nameSize) {
      error = "attribute name cut off";
      return false;
    }
    a.name.assign(blob.begin() + long(at), blob.begin() + long(at + nameSize));
    at += nameSize;
    if (!GetU32(blob, at, a.type) || !GetU32(blob, at, dataSize) || blob.size() - at < dataSize) {
      error = "attribute data cut off";
      return false;
    }
    a.data.assign(blob.begin() + long(at), blob.begin() + long(at + dataSize));
    at += dataSize;
    attributes.push_back(std::move(a));
  }
  return true;
}

}  // namespace resources
