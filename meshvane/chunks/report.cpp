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

std::string CutOffReason(const char* what, uint32_t chunkId, uint64_t offset, uint64_t needed, uint64_t remaining) {
  return std::string(what) + " of chunk " + Hex4(chunkId) + " at offset " + std::to_string(offset) +
         " is cut off by the end of the file: it needs " + std::to_string(needed) + " bytes, " +
         std::to_string(remaining) + " remain";
}

}  // namespace meshvane
