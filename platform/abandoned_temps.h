// A named temporary file carries an exclusive lock (flock) for as long as the
// run that made it lives, so a run ended by SIGKILL or a power cut between
// the link and the rename no longer leaves its file for good (23 MB seen
// left by one killed run): the next run in that folder finds the lock free
// and removes it. Only this user's regular files of our own naming are
// touched, and only once their lock is held.
#pragma once

#include <string>

namespace platform {

// The names our temporary files for `target` (a base name) start with.
std::string TempPrefixFor(const std::string& target);

// Takes the lock of a new temporary file, without waiting on anyone but a
// run that is removing an abandoned one. False with errno set.
[[nodiscard]] bool LockTemp(int fd);

// Removes, in the folder `dirFd` (opened for reading), every file whose name
// starts with `prefix`, that belongs to this user and whose lock is free.
// Best effort: what cannot be examined is left alone.
void RemoveAbandonedTemps(int dirFd, const std::string& prefix);

}  // namespace platform
