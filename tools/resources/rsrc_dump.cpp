// Prints the resource attributes of an executable (or of a blob from
// meshvane_rc): names, types, sizes, the version fields, and the icons as text.
//   meshvane_rsrc_dump FILE
#include <fstream>
#include <iostream>
#include <iterator>

#include "tools/resources/describe.h"
#include "tools/resources/elf_section.h"
#include "tools/resources/resource_file.h"

int main(int argc, char** argv) {
  using namespace resources;
  if (argc != 2) {
    std::cerr << "usage: meshvane_rsrc_dump EXECUTABLE|BLOB\n";
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && !in) {
    std::cerr << "meshvane_rsrc_dump: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::vector<uint8_t> blob;
  if (!FindElfSection(bytes, kSectionName, blob)) blob = bytes;  // not an executable: a blob itself
  std::vector<Attribute> attributes;
  std::string error;
  if (!UnpackBlob(blob, attributes, error)) {
    std::cerr << "meshvane_rsrc_dump: " << argv[1] << ": " << error << "\n";
    return 1;
  }
  std::cout << Describe(attributes);
  return 0;
}
