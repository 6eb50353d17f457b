#include "platform/root/viewer_wait.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "platform/root/spawn.h"

namespace platform {

pid_t StartAndWaitUntilReady(int program, const std::string& name, bool wait, int milliseconds) {
  int ends[2] = {-1, -1};
  if (!wait || ::pipe2(ends, O_CLOEXEC) != 0) return StartInBackground(program, name);
  const pid_t child = StartInBackground(program, name, ends[1]);
  (void)::close(ends[1]);  // now the viewer's alone: its close, or its end, is the end of the pipe
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (child < 0 || left.count() <= 0) break;
    pollfd end{ends[0], POLLIN, 0};
    const int ready = ::poll(&end, 1, int(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    char byte;
    if (ready <= 0 || ::read(ends[0], &byte, 1) <= 0) break;  // a byte written is no readiness: read on
  }
  (void)::close(ends[0]);
  // A viewer that ended is reaped here; one still running is the system's
  // to reap once this process ends.
  if (child > 0) (void)::waitpid(child, nullptr, WNOHANG);
  return child;
}

}  // namespace platform
