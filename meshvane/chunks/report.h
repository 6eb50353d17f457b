// The console report of the walk and the warnings that reject a file. The
// report goes to standard output unless a caller (tests, the fuzzer) points
// `reportStream` elsewhere.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace meshvane {

extern std::ostream* reportStream;

inline std::ostream& Report() { return *reportStream; }

// "0x4D4D": the way the report writes identifiers.
std::string Hex4(uint32_t id);

// Writes "\n*** Warning: <reason>\n*** Warning: Possible File Corruption\n"
// and returns 1, the walker's result for a rejected file.
int RejectFile(const std::string& reason);

}  // namespace meshvane
