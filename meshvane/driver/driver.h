// The command-line driver: banner, argument check, opening the input and the
// data file, the translation, committing the data file, the completion
// message and the viewer. Every outcome is a message and an exit status; the
// previous data file is replaced only by a run that succeeds in full.
#pragma once

namespace meshvane {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitUsage = 1;
inline constexpr int kExitBadInput = 2;     // cannot be opened, or rejected
inline constexpr int kExitDataFile = 3;     // cannot be created or written
inline constexpr int kExitReport = 4;       // converted, but the report could not be written

int RunDriver(int argc, char** argv);

}  // namespace meshvane
