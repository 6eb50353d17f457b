// Finding the section of an ELF64 executable that holds the resource blob.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace resources {

// The section the build adds to the executable for the blob.
inline constexpr const char* kSectionName = ".meshvane.rsrc";

// The contents of section `name` of the ELF64 file `elf`; false when absent.
bool FindElfSection(const std::vector<uint8_t>& elf, const std::string& name, std::vector<uint8_t>& contents);

}  // namespace resources
