// Starts a program in the background, the way a BeOS shell line "PATH &" does,
// but without any shell and without its name: the very file the caller opened
// and checked is started (execveat on its descriptor), so neither a character
// in its path nor a folder swapped in since the check can run anything else.
#pragma once

#include <sys/types.h>

#include <string>

namespace platform {

// Starts the program open at `program` (a close-on-exec descriptor, O_PATH
// will do) with `name` as its argv[0] and no arguments, and does not wait
// for it. It never gets in the caller's way: it runs in a process group of
// its own, with standard input on /dev/null and standard output and error on
// /dev/null unless they are a terminal, and no other descriptor of the
// caller open, so no pipe or capture of the caller's output waits for it
// (a script alone keeps its own file open, which its interpreter reads it
// through, as /dev/fd/N); it starts with the default signal dispositions
// (but SIGHUP, kept as found so that "nohup" still holds) and nothing
// blocked. Returns its pid, or -1 when it could not be started (the exec
// failed); callers that do not care may ignore it.
//
// With `readyFd` (the write end of a pipe), the program gets it as
// descriptor kReadyDescriptor and is told so in its environment
// (kReadyVariable); it closes it when it is ready (the viewer: once its
// window is mapped, or when it ends), so the caller can wait for that and
// for nothing longer.
pid_t StartInBackground(int program, const std::string& name, int readyFd = -1);

inline constexpr int kReadyDescriptor = 3;
inline constexpr const char* kReadyVariable = "MESHVANE_VIEWER_READY_FD";

}  // namespace platform
