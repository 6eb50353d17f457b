// Gives a file new contents in place: the one way for a file that cannot be
// renamed over (other hard links, a bind mount, a folder this user may not
// add to) or whose owner, group or extended attributes a new file could not
// keep. Three things make it safe where a plain copy was not:
//   - an exclusive lock on the target for the whole copy, so runs on one
//     file serialize (8 runs at once on a hard-linked data file had left a
//     mix of outputs in 6 of 15 rounds, every status 0);
//   - room for the new size reserved before the first byte is overwritten,
//     and given back on every failure (room_reservation.h);
//   - the previous contents kept in the staging folder and copied back when
//     a write, trim or sync fails part-way (an EIO at the 2nd, 180th or
//     357th write had left a mix of old and new);
//   - SIGINT, SIGTERM, SIGHUP and SIGQUIT held for the copy and acted on
//     once it is whole or undone (a TERM at the 20th write had left a
//     prefix of the new data): the run still dies of the signal.
// SIGKILL (or a power cut) during the copy remains this path's one window.
#pragma once

#include <string>

#include "platform/failure.h"

namespace platform {

struct InPlaceStaging {
  int dirFd = -1;       // where the previous contents are kept
  std::string dirPath;  // for messages
  std::string prefix;   // names of our temporary files there
};

// Copies all of `from` over `target` (opened for writing; for reading too,
// or the previous contents cannot be kept), trims and syncs it. False with
// `failure` set; its path then ends in " (the previous content was
// restored)" or " (it may be incomplete now)" once the first byte was
// written, and the target is untouched when a failure comes before that.
[[nodiscard]] bool CopyInPlace(int target, const std::string& shownTarget, int from, const InPlaceStaging& staging,
                               Failure& failure);

}  // namespace platform
