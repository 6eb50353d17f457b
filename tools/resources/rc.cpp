// Compiles the resource definition file into the blob the build embeds.
//   meshvane_rc DEFINITION.rdef OUT.rsrc
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/resources/definition_parser.h"
#include "tools/resources/resource_file.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: meshvane_rc DEFINITION.rdef OUT.rsrc\n";
    return 1;
  }
  std::ifstream in(argv[1]);
  std::ostringstream text;
  text << in.rdbuf();
  std::vector<resources::Attribute> attributes;
  std::string error;
  if (!in || !resources::ParseDefinition(text.str(), attributes, error)) {
    std::cerr << argv[1] << ": " << (error.empty() ? "cannot read" : error) << "\n";
    return 1;
  }
  const auto blob = resources::PackBlob(attributes);
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(blob.data()), std::streamsize(blob.size()));
  out.close();
  if (!out) {
    std::cerr << "meshvane_rc: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
