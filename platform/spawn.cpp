#include "platform/spawn.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

extern char** environ;

namespace platform {
namespace {

// Owns the spawn attributes and file actions for one start.
class SpawnSetup {
 public:
  SpawnSetup()
      : haveAttributes_(posix_spawnattr_init(&attributes_) == 0),
        haveActions_(posix_spawn_file_actions_init(&actions_) == 0) {}
  ~SpawnSetup() {
    if (haveActions_) posix_spawn_file_actions_destroy(&actions_);
    if (haveAttributes_) posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  bool Prepare(int readyFd) {
    if (!haveAttributes_ || !haveActions_) return false;
    // Its own process group: a Ctrl-C meant for the converter's shell line
    // does not reach the viewer, as with a background job.
    // The converter ignores SIGPIPE and SIGXFSZ, and a shell ignores SIGINT
    // and SIGQUIT for a background job; none of that is the viewer's business.
    sigset_t defaults;
    sigfillset(&defaults);
    sigdelset(&defaults, SIGHUP);
    sigset_t none;
    sigemptyset(&none);
    // A terminal is where a person reads; anything else (a pipe, a file, a
    // capture) would be held open by the viewer for as long as its window is.
    const int in = STDIN_FILENO, out = STDOUT_FILENO, err = STDERR_FILENO;
    return posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF |
                                                      POSIX_SPAWN_SETSIGMASK) == 0 &&
           posix_spawnattr_setpgroup(&attributes_, 0) == 0 &&
           posix_spawnattr_setsigdefault(&attributes_, &defaults) == 0 &&
           posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
           posix_spawn_file_actions_addopen(&actions_, in, "/dev/null", O_RDONLY, 0) == 0 &&
           (isatty(out) || posix_spawn_file_actions_addopen(&actions_, out, "/dev/null", O_WRONLY, 0) == 0) &&
           (isatty(err) || posix_spawn_file_actions_addopen(&actions_, err, "/dev/null", O_WRONLY, 0) == 0) &&
           (readyFd < 0 || posix_spawn_file_actions_adddup2(&actions_, readyFd, kReadyDescriptor) == 0) &&
           // Nor may it hold anything else its caller left open: the write
           // end of a pipe that someone reads to its end, a lock.
           posix_spawn_file_actions_addclosefrom_np(&actions_, readyFd < 0 ? err + 1 : kReadyDescriptor + 1) == 0;
  }

  posix_spawnattr_t* Attributes() { return &attributes_; }
  posix_spawn_file_actions_t* Actions() { return &actions_; }

 private:
  posix_spawnattr_t attributes_;
  posix_spawn_file_actions_t actions_;
  bool haveAttributes_;
  bool haveActions_;
};

// Whether `program` may be run at all. A missing or unexecutable viewer then
// costs one look-up, not a child that only fails its exec; anything else
// that exec refuses still fails in posix_spawn, with the same outcome.
bool MayRun(const std::string& program) { return ::access(program.c_str(), X_OK) == 0; }

}  // namespace

pid_t StartInBackground(const std::string& program, int readyFd) {
  if (!MayRun(program)) return -1;
  SpawnSetup setup;
  if (!setup.Prepare(readyFd)) return -1;
  std::string argv0 = program;
  char* argv[] = {argv0.data(), nullptr};
  // The caller's environment; with a ready descriptor, naming it (and no
  // other value of that name the caller had).
  const std::string ready = std::string(kReadyVariable) + "=" + std::to_string(kReadyDescriptor);
  std::vector<char*> environment;
  for (char** at = environ; readyFd >= 0 && *at != nullptr; ++at)
    if (std::strncmp(*at, ready.c_str(), std::strlen(kReadyVariable) + 1) != 0) environment.push_back(*at);
  environment.push_back(const_cast<char*>(ready.c_str()));
  environment.push_back(nullptr);
  pid_t child = 0;
  return posix_spawn(&child, program.c_str(), setup.Actions(), setup.Attributes(), argv,
                     readyFd >= 0 ? environment.data() : environ) == 0
             ? child
             : -1;
}

bool WaitAtMost(pid_t child, int milliseconds) {
  constexpr int kStepMilliseconds = 5;
  for (int waited = 0;; waited += kStepMilliseconds) {
    int status = 0;
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child || (ended < 0 && errno != EINTR)) return true;
    if (waited >= milliseconds) return false;
    ::usleep(kStepMilliseconds * 1000);
  }
}

}  // namespace platform
