// The console report of the walk and the one way to reject a file. The report
// goes where Convert() points `shared.report`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "meshvane/io/terminal_text.h"
#include "meshvane/state/conversion_state.h"

namespace meshvane {

inline TextWriter& Report() { return *shared.report; }

// Whether names from the input are escaped in the report: the driver sets
// it when the report goes to a terminal. Elsewhere (a file, a pipe) the
// report keeps every byte as it stands.
extern bool escapeNamesInReport;

// A name from the input as the report shows it (EscapeControls on a
// terminal), so that no name can move the cursor, retitle the window or
// forge a line.
std::string ShownName(std::string_view name);

// "0x4D4D": the way the report writes identifiers.
std::string Hex4(uint32_t id);

// Rejects the file: writes "\n*** Warning: <warning>\n*** Warning: <detail>\n"
// to the report and returns false. Every step of the walk that can reject the
// file returns a bool (true: go on) and rejects with `return Reject(...)`;
// the walk then ends with result 1.
[[nodiscard]] bool Reject(std::string_view warning, std::string_view detail = "Possible File Corruption");

// The warning of the latest Reject(), for the one line that says why on
// standard error; "" before any.
const std::string& LastRejection();

// The warning for `what` of chunk `chunkId` at `chunkOffset`, which needs
// `needed` bytes where only Remaining() are left.
std::string CutOffWarning(std::string_view what, uint32_t chunkId, uint64_t chunkOffset, uint64_t needed);

}  // namespace meshvane
