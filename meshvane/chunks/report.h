// The console report of the walk and the one way to reject a file. The report
// goes where Convert() points `shared.report`.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "meshvane/state/conversion_state.h"

namespace meshvane {

inline std::ostream& Report() { return *shared.report; }

// "0x4D4D": the way the report writes identifiers.
std::string Hex4(uint32_t id);

// Rejects the file: writes "\n*** Warning: <warning>\n*** Warning: <detail>\n"
// to the report and returns false. Every step of the walk that can reject the
// file returns a bool (true: go on) and rejects with `return Reject(...)`;
// the walk then ends with result 1.
[[nodiscard]] bool Reject(std::string_view warning, std::string_view detail = "Possible File Corruption");

// The warning for `what` of chunk `chunkId` at `chunkOffset`, which needs
// `needed` bytes where only Remaining() are left.
std::string CutOffWarning(std::string_view what, uint32_t chunkId, uint64_t chunkOffset, uint64_t needed);

}  // namespace meshvane
