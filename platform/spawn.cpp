#include "platform/spawn.h"

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>

extern char** environ;

namespace platform {

bool StartInBackground(const std::string& program) {
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) return false;
  // Its own process group: a Ctrl-C meant for the converter's shell line does
  // not reach the viewer, as with a background job.
  // The signals the converter ignores go back to their defaults for the viewer.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::string argv0 = program;
  char* argv[] = {argv0.data(), nullptr};
  pid_t child = 0;
  int rc = posix_spawn(&child, program.c_str(), nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  return rc == 0;
}

}  // namespace platform
