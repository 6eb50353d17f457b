// Dropping the last descriptor of a large file whose name is gone makes the
// kernel free all its cached pages there and then, about half a second per
// gigabyte. A detached child can do that instead, while the run goes on.
#pragma once

#include <cstdint>

namespace platform {

// An old data file larger than this is released in the background.
inline constexpr int64_t kReleaseInBackgroundAbove = int64_t{64} << 20;

// Takes `fd` over and has a detached grandchild (double fork, a session of
// its own, standard streams and every other descriptor closed) drop it once
// this process and the intermediate child have dropped theirs, so that the
// grandchild's is the last. True when `fd` is closed here and handed over;
// false, with `fd` untouched, when no child could be started.
bool ReleaseInBackground(int fd);

}  // namespace platform
