#include "tools/resources/elf_section.h"

#include <elf.h>

#include <cstring>

namespace resources {

bool FindElfSection(const std::vector<uint8_t>& elf, const std::string& name, std::vector<uint8_t>& contents) {
  Elf64_Ehdr header;
  if (elf.size() < sizeof header) return false;
  std::memcpy(&header, elf.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return false;
  auto section = [&](size_t index, Elf64_Shdr& out) {
    const uint64_t offset = header.e_shoff + index * sizeof(Elf64_Shdr);
    if (offset > elf.size() || elf.size() - offset < sizeof out) return false;
    std::memcpy(&out, elf.data() + offset, sizeof out);
    return true;
  };
  Elf64_Shdr names;
  if (!section(header.e_shstrndx, names)) return false;
  for (size_t i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr s;
    if (!section(i, s)) return false;
    const uint64_t nameAt = names.sh_offset + s.sh_name;
    if (nameAt >= elf.size()) continue;
    const char* candidate = reinterpret_cast<const char*>(elf.data() + nameAt);
    if (std::string(candidate, strnlen(candidate, elf.size() - nameAt)) != name) continue;
    if (s.sh_offset > elf.size() || elf.size() - s.sh_offset < s.sh_size) return false;
    contents.assign(elf.begin() + long(s.sh_offset), elf.begin() + long(s.sh_offset + s.sh_size));
    return true;
  }
  return false;
}

}  // namespace resources
