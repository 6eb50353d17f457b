// Whether a program found in the emulated root may be started: it runs as
// the user, so it must be one no other user can have put or changed there
// (another user's program at apps/GLTeapot had been started as the victim,
// and one swapped in by exchanging the folders above a checked viewer, by
// its name, between the check and the start). The program is opened once,
// relative to the held apps folder; its links are followed by the rule of
// safe_path.h, through folders that pass its trust test from "/" down; the
// open file must be a regular executable owned by the user or root that no
// one else may write. The caller starts that descriptor, not a name.
#pragma once

#include <string>

#include "platform/unique_fd.h"

namespace platform {

// The program `name` in the folder `dirFd` (shown as `dirPath`), open as an
// O_PATH, close-on-exec descriptor of the very file checked. Not valid when
// there is nothing to start (`refusal` empty: missing, not an executable
// file) or when what is there may not be started (`refusal` says why, for a
// message).
UniqueFd OpenTrustedProgram(int dirFd, const std::string& dirPath, const std::string& name, std::string& refusal);

}  // namespace platform
