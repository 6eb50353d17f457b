#include "platform/spawn.h"

#include <spawn.h>
#include <sys/types.h>

extern char** environ;

namespace platform {

bool StartInBackground(const std::string& program) {
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) return false;
  // Its own process group: a Ctrl-C meant for the converter's shell line does
  // not reach the viewer, as with a background job.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::string argv0 = program;
  char* argv[] = {argv0.data(), nullptr};
  pid_t child = 0;
  int rc = posix_spawn(&child, program.c_str(), nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  return rc == 0;
}

}  // namespace platform
