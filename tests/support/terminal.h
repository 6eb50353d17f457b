// A terminal for a child's standard streams: a raw pseudo-terminal (no
// line-end translation, so what reached it is what was written), its side
// handed to the child, all that reached it read back once the child is done.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "tests/support/run_program.h"

namespace testing_support {

class Terminal {
 public:
  Terminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    side_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw{};
    if (side_ >= 0 && tcgetattr(side_, &raw) == 0) {
      cfmakeraw(&raw);
      tcsetattr(side_, TCSANOW, &raw);
    }
  }
  ~Terminal() {
    if (side_ >= 0) close(side_);
    if (master_ >= 0) close(master_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool Usable() const { return side_ >= 0; }
  // For the child, between fork and exec: makes `stream` (1 or 2) this terminal.
  void Becomes(int stream) const { dup2(side_, stream); }

  // In the parent once the child is started: everything written to the
  // terminal until its last holder closed it, waiting at most `seconds`.
  std::string ReadAll(int seconds = 60) { return ReadUntil("", seconds); }

  // All written so far once it holds `text` (or, for "", once the last
  // holder closed the terminal), waiting at most `seconds`; later calls go
  // on from there.
  std::string ReadUntil(const std::string& text, int seconds = 60) {
    if (side_ >= 0) close(side_);
    side_ = -1;
    char buffer[4096];
    for (int waited = 0; waited < seconds * 10 && (text.empty() || shown_.find(text) == std::string::npos);) {
      pollfd ready{master_, POLLIN, 0};
      if (poll(&ready, 1, 100) == 0) {
        ++waited;
        continue;
      }
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;  // EIO: every holder of the side has closed it
      shown_.append(buffer, size_t(n));
    }
    return shown_;
  }

 private:
  int master_ = -1;
  int side_ = -1;
  std::string shown_;
};

// The result of a child `pid` whose standard output and error went each to
// `terminal` or to its file: the terminal's text as the stream(s) on it
// (both: in `out`), the files' as the others.
inline RunResult CollectSplit(Terminal& terminal, pid_t pid, bool outOnTerminal, bool errOnTerminal,
                              const fs::path& outFile, const fs::path& errFile) {
  const std::string shown = terminal.ReadAll();
  RunResult result;
  result.status = WaitStatus(pid);
  result.out = outOnTerminal ? shown : ReadFile(outFile);
  result.err = errOnTerminal ? (outOnTerminal ? "" : shown) : ReadFile(errFile);
  return result;
}

}  // namespace testing_support
