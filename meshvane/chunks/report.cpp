/*
 * Builds the walk's warning texts and writes rejections to the shared report, keeping the latest
 * warning in a process-wide string that the next rejection overwrites.
 */
#include "meshvane/chunks/report.h"

#include <cstdio>

#include "meshvane/chunks/readers.h"

namespace meshvane {

bool escapeNamesInReport = false;

std::string ShownName(std::string_view name) {
  return ShownOn(escapeNamesInReport, name);
}

namespace {
std::string lastRejection;
}  // namespace

std::string Hex4(uint32_t id) {
  // Four digits are only the minimum width: 0x12345678 prints in full, ten characters and the
  // terminator, within the 16.
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(id));
  return text;
}

bool Reject(std::string_view warning, std::string_view detail) {
  Report() << "\n*** Warning: " << warning << "\n*** Warning: " << detail << "\n";
  lastRejection = warning;
  return false;
}

const std::string& LastRejection() { return lastRejection; }

std::string CutOffWarning(std::string_view what, uint32_t chunkId, uint64_t chunkOffset, uint64_t needed) {
  // Remaining() counts from the read position at this call, so build the text before reading on.
  return std::string(what) + " of chunk " + Hex4(chunkId) + " at offset " + std::to_string(chunkOffset) +
         " is cut off by the end of the file: it needs " + std::to_string(needed) + " bytes, " +
         std::to_string(Remaining()) + " remain";
}

}  // namespace meshvane
