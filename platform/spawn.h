// Starts a program in the background, the way a BeOS shell line "PATH &" does,
// but without any shell: the path is handed to the kernel as it is, so spaces,
// quotes or ';' in it can never run anything else.
#pragma once

#include <string>

namespace platform {

// Starts `program` with no arguments in a process group of its own and does
// not wait for it. False when it could not be started (missing, not
// executable); callers that do not care may ignore it.
bool StartInBackground(const std::string& program);

}  // namespace platform
