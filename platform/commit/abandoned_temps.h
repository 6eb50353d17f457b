// A named temporary file carries an exclusive lock (flock) for as long as the
// run that made it lives, so a run ended by SIGKILL or a power cut between
// the link and the rename no longer leaves its file for good (23 MB seen
// left by one killed run): the next run in that folder finds the lock free
// and removes it. Only this user's regular files of our own naming are
// touched, and only once their lock is held. Every temporary file of the
// converter, beside the data file or in the staging folder, is made here.
#pragma once

#include <sys/types.h>

#include <string>

namespace platform {

// The names our temporary files for `target` (a base name) start with.
std::string TempPrefixFor(const std::string& target);

// A random name for a temporary file: `prefix`, this process's pid and a
// random number, so concurrent runs never meet.
std::string NewTempName(const std::string& prefix);

struct TempFile {
  int fd = -1;        // open for reading and writing, and locked
  std::string name;   // "" while it has none (an unnamed file)
  int slot = -1;      // its registration for removal on signals, if named
};

// Creates a locked temporary file in the folder `dirFd` with `mode`: an
// unnamed one where the file system has them, else a named NewTempName()
// registered for removal on signals (temp_cleanup.h) and locked before any
// other run can take it for abandoned. 0, or the errno of what failed.
int CreateLockedTemp(int dirFd, const std::string& prefix, mode_t mode, TempFile& out);

// Removes, in the folder `dirFd` (opened for reading), every file whose name
// starts with `prefix`, that belongs to this user and whose lock is free.
// Best effort: what cannot be examined is left alone.
void RemoveAbandonedTemps(int dirFd, const std::string& prefix);

}  // namespace platform
