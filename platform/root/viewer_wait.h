// Starting the viewer so that what it says on a terminal comes before the
// shell's prompt: the converter waits until the viewer is ready (its window
// is mapped, it handed the model to the open window, or it ended after
// drawing its picture), and never longer than a bound.
#pragma once

#include <sys/types.h>

#include <string>

namespace platform {

// Starts the program open at `program` as StartInBackground does, with
// `name` as its argv[0]; with `wait`, also waits until it closes its ready
// descriptor (or ends), at most `milliseconds`. Returns its pid, or -1 when
// it could not be started.
pid_t StartAndWaitUntilReady(int program, const std::string& name, bool wait, int milliseconds);

}  // namespace platform
