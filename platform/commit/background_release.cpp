#include "platform/commit/background_release.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_io.h"

namespace platform {
namespace {

// Every descriptor but `keepA` and `keepB`, standard streams included.
void CloseAllBut(int keepA, int keepB) {
  const int low = keepA < keepB ? keepA : keepB;
  const int high = keepA < keepB ? keepB : keepA;
  if (low > 0) (void)::close_range(0, static_cast<unsigned>(low - 1), 0);
  if (high > low + 1) (void)::close_range(static_cast<unsigned>(low + 1), static_cast<unsigned>(high - 1), 0);
  (void)::close_range(static_cast<unsigned>(high + 1), ~0U, 0);
}

// The grandchild: waits until nobody else holds `fd` (the pipe reaches its
// end when the parent closes its write end and the intermediate child has
// exited), then drops it and ends without running anything of the parent's.
[[noreturn]] void ReleaseWhenAlone(int fd, int waitEnd) {
  (void)::setsid();
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) (void)::signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  (void)::sigprocmask(SIG_SETMASK, &none, nullptr);
  CloseAllBut(fd, waitEnd);
  char byte;
  while (::read(waitEnd, &byte, 1) < 0 && errno == EINTR) {
  }
  (void)::close(fd);
  ::_exit(0);
}

}  // namespace

bool ReleaseInBackground(int fd) {
  int done[2];
  if (::pipe2(done, O_CLOEXEC) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) {
    (void)CloseFd(done[0]);
    (void)CloseFd(done[1]);
    return false;
  }
  if (child == 0) {
    // The intermediate child only starts the grandchild, so the grandchild
    // is nobody's child to wait for.
    if (::fork() == 0) ReleaseWhenAlone(fd, done[0]);
    ::_exit(0);
  }
  (void)CloseFd(done[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A grandchild that could not be started leaves this the last descriptor;
  // closing it here is then the inline release, as without this.
  (void)CloseFd(fd);
  (void)CloseFd(done[1]);  // the grandchild may go on
  return true;
}

}  // namespace platform
