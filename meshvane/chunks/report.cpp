#include "meshvane/chunks/report.h"

#include <cstdio>
#include <iostream>

namespace meshvane {

std::ostream* reportStream = &std::cout;

std::string Hex4(uint32_t id) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(id));
  return text;
}

int RejectFile(const std::string& reason) {
  Report() << "\n*** Warning: " << reason << "\n*** Warning: Possible File Corruption\n";
  return 1;
}

}  // namespace meshvane
