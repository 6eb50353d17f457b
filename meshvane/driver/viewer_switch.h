// Batch use: MESHVANE_VIEWER=none converts without starting the viewer, so
// a thousand conversions do not start a thousand viewers. Unset or empty,
// the viewer is started after every successful run.
#pragma once

namespace meshvane {

inline constexpr const char* kViewerVariable = "MESHVANE_VIEWER";

// False for MESHVANE_VIEWER=none. Any other value is not understood: a line
// on standard error says so, and the viewer is started as without it.
[[nodiscard]] bool ViewerWanted();

}  // namespace meshvane
