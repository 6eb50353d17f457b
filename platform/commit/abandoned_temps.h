// A named temporary file carries an exclusive lock for as long as the run
// that made it lives (temp_file.h), so a run ended by SIGKILL or a power cut
// between the link and the rename no longer leaves its file for good (23 MB
// seen left by one killed run): the next run in that folder finds the lock
// free and removes it. Only this user's regular files of our own naming are
// touched, and only once their lock is held.
#pragma once

#include <string>

namespace platform {

// Removes, in the folder `dirFd` (opened for reading), every file named as
// our temporary files for `prefix` are (IsTempName), that belongs to this
// user and whose lock is free. Best effort: what cannot be examined is left
// alone.
void RemoveAbandonedTemps(int dirFd, const std::string& prefix);

}  // namespace platform
