// The data file remembers the model it was converted from: the input's path
// as the extended attribute user.meshvane.source, which the viewer shows.
// Where the file system keeps no extended attributes, nothing changes.
#pragma once

#include <string>

namespace platform {

inline constexpr const char* kSourceAttribute = "user.meshvane.source";

// Records `inputPath` (made absolute against the working folder when it is
// relative) on the open file `fd`. Best effort: when it cannot be set, an
// older value (copied from the file replaced) is removed, so the data file
// never names a model it was not made from.
void RecordSource(int fd, const std::string& inputPath);

}  // namespace platform
