// Whether a program found in the emulated root may be started: it runs as
// the user, so it must be one no other user can have put or changed there
// (another user's program at apps/GLTeapot had been started as the victim).
// Links to it are followed by the rule of safe_path.h; the program must be
// a regular executable file owned by the user or root and not writable by
// others, in a folder that passes the same test as the root's folders.
#pragma once

#include <string>

namespace platform {

// True with `program` set to the path to start (`path` itself). False when there is nothing
// to start (`refusal` empty: missing, not an executable file) or when what is
// there may not be started (`refusal` says why, for a message).
bool FindTrustedProgram(const std::string& path, std::string& program, std::string& refusal);

}  // namespace platform
