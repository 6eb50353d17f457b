// Sees every process a converter run leaves behind: the test process becomes
// a child subreaper, so a detached viewer or release helper is handed to it
// when the converter exits, instead of to init. Once the converter has been
// waited for, anything it started is a child of the test, and whether there
// is any needs no sleep: waitpid(-1) answers at once.
#pragma once

#include <sys/prctl.h>
#include <sys/wait.h>

#include <cerrno>

namespace testing_support {

// The processes left by earlier runs (they must all have been waited for
// already), each waited for to its end: call it when only such processes
// can be children of the test.
inline int ReapLeftProcesses();

// At a test's start, before it starts anything: what earlier tests in this
// process left behind is waited for first, so it is not counted.
inline void AdoptOrphans() {
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  (void)ReapLeftProcesses();
}

inline int ReapLeftProcesses() {
  int count = 0;
  for (;;) {
    const pid_t pid = waitpid(-1, nullptr, 0);
    if (pid > 0) {
      ++count;
      continue;
    }
    if (errno == EINTR) continue;
    return count;  // ECHILD: none left
  }
}

}  // namespace testing_support
