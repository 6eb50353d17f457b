// Sees every process a converter run leaves behind: the test process becomes
// a child subreaper, so a detached viewer or release helper is handed to it
// when the converter exits, instead of to init. Once the converter has been
// waited for, anything it started is a child of the test, and whether there
// is any needs no sleep: waitpid(-1) answers at once.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

namespace testing_support {

// This process's children now, as the kernel lists them for each thread.
inline std::vector<pid_t> Children() {
  std::vector<pid_t> children;
  std::error_code ignored;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ignored)) {
    std::ifstream list(task.path() / "children");
    for (pid_t pid = 0; list >> pid;)
      if (pid > 0) children.push_back(pid);
  }
  return children;
}

// Waits at most `seconds` for any child to end: its pid, 0 when none ended
// in time, -1 when there is no child.
inline pid_t WaitAnyChild(int seconds, int* status = nullptr) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    const pid_t pid = waitpid(-1, status, WNOHANG);
    if (pid > 0) return pid;
    if (pid < 0 && errno != EINTR) return -1;
    if (pid == 0 && std::chrono::steady_clock::now() >= deadline) return 0;
    usleep(1000);
  }
}

// The processes left by earlier runs (they must all have been waited for
// already), each waited for to its end, for `seconds` at most: their count,
// or -1 when some still ran then (those, this process's children, are
// killed by their pids and reaped).
inline int ReapLeftProcesses(int seconds = 60) {
  int count = 0;
  bool killed = false;
  for (pid_t pid; (pid = WaitAnyChild(seconds)) != -1;) {
    if (pid > 0) {
      ++count;
      continue;
    }
    for (pid_t child : Children()) kill(child, SIGKILL);
    killed = true;
    seconds = 10;
  }
  return killed ? -1 : count;  // ECHILD: none left
}

// At a test's start, before it starts anything: what earlier tests in this
// process left behind is waited for first, so it is not counted.
inline void AdoptOrphans() {
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  (void)ReapLeftProcesses();
}

}  // namespace testing_support
