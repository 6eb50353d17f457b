#include "platform/root/spawn.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

extern char** environ;

namespace platform {
namespace {

// Closes every descriptor from 3 up but those in `keep` (ascending).
void CloseAllBut(const int* keep, int count) {
  unsigned from = 3;
  for (int i = 0; i < count; ++i) {
    const unsigned k = static_cast<unsigned>(keep[i]);
    if (k < from) continue;
    if (k > from) (void)::syscall(SYS_close_range, from, k - 1, 0u);
    from = k + 1;
  }
  (void)::syscall(SYS_close_range, from, ~0u, 0u);
}

bool OnDevNull(int fd, int flags) {
  const int null = ::open("/dev/null", flags);
  if (null < 0) return false;
  if (null == fd) return true;
  const bool moved = ::dup2(null, fd) == fd;
  (void)::close(null);
  return moved;
}

// In the child, between fork and exec: only calls that are safe there. On
// failure the errno goes to `report` (closed by a successful exec).
[[noreturn]] void BecomeProgram(int program, char* const argv[], char* const envp[], bool outTerminal,
                                bool errTerminal, int report, int readyFd) {
  // Its own process group: a Ctrl-C meant for the converter's shell line
  // does not reach the viewer, as with a background job.
  (void)::setpgid(0, 0);
  // The converter ignores SIGPIPE and SIGXFSZ, and a shell ignores SIGINT
  // and SIGQUIT for a background job; none of that is the viewer's business.
  // Its handlers go too: no signal may run the converter's cleanup here.
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; ++s)
    if (s != SIGHUP && s != SIGKILL && s != SIGSTOP) (void)::sigaction(s, &defaults, nullptr);
  sigset_t none;
  sigemptyset(&none);
  (void)::sigprocmask(SIG_SETMASK, &none, nullptr);
  // A terminal is where a person reads; anything else (a pipe, a file, a
  // capture) would be held open by the viewer for as long as its window is.
  // Nor may it hold anything else its caller left open: the write end of a
  // pipe that someone reads to its end, a lock.
  // The ready descriptor goes to its fixed number; what stands there (the
  // program, the report) moves above it first.
  bool placed = true;
  if (readyFd >= 0) {
    program = ::fcntl(program, F_DUPFD_CLOEXEC, kReadyDescriptor + 1);
    report = ::fcntl(report, F_DUPFD_CLOEXEC, kReadyDescriptor + 1);
    placed = program >= 0 && report >= 0 && ::dup2(readyFd, kReadyDescriptor) == kReadyDescriptor &&
             ::fcntl(kReadyDescriptor, F_SETFD, 0) == 0;  // dup2 onto itself keeps close-on-exec
  }
  if (placed && OnDevNull(STDIN_FILENO, O_RDONLY) && (outTerminal || OnDevNull(STDOUT_FILENO, O_WRONLY)) &&
      (errTerminal || OnDevNull(STDERR_FILENO, O_WRONLY))) {
    int keep[3] = {program, report, readyFd >= 0 ? kReadyDescriptor : program};
    std::sort(keep, keep + 3);
    CloseAllBut(keep, 3);
    (void)::execveat(program, "", argv, envp, AT_EMPTY_PATH);
    // A script is read by its interpreter through /dev/fd/N, which a
    // close-on-exec descriptor cannot give it: that one file stays open.
    if (errno == ENOENT && ::fcntl(program, F_SETFD, 0) == 0)
      (void)::execveat(program, "", argv, envp, AT_EMPTY_PATH);
  }
  const int error = errno;
  (void)!::write(report, &error, sizeof error);
  ::_exit(127);
}

}  // namespace

pid_t StartInBackground(int program, const std::string& name, int readyFd) {
  const bool outTerminal = ::isatty(STDOUT_FILENO) == 1;
  const bool errTerminal = ::isatty(STDERR_FILENO) == 1;
  std::string argv0 = name;
  char* argv[] = {argv0.data(), nullptr};
  // The caller's environment; with a ready descriptor, naming it (and no
  // other value of that name the caller had).
  const std::string ready = std::string(kReadyVariable) + "=" + std::to_string(kReadyDescriptor);
  std::vector<char*> environment;
  for (char** at = environ; readyFd >= 0 && *at != nullptr; ++at)
    if (std::strncmp(*at, ready.c_str(), std::strlen(kReadyVariable) + 1) != 0) environment.push_back(*at);
  environment.push_back(const_cast<char*>(ready.c_str()));
  environment.push_back(nullptr);
  char* const* envp = readyFd >= 0 ? environment.data() : environ;
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return -1;
  // Nothing the converter handles may arrive in the child before its
  // dispositions are reset.
  sigset_t all, previous;
  sigfillset(&all);
  (void)::sigprocmask(SIG_SETMASK, &all, &previous);
  const pid_t child = ::fork();
  if (child == 0) {
    (void)::close(report[0]);
    BecomeProgram(program, argv, envp, outTerminal, errTerminal, report[1], readyFd);
  }
  (void)::sigprocmask(SIG_SETMASK, &previous, nullptr);
  (void)::close(report[1]);
  if (child < 0) {
    (void)::close(report[0]);
    return -1;
  }
  int error = 0;
  ssize_t got;
  while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  (void)::close(report[0]);
  if (got == 0) return child;
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  return -1;
}

}  // namespace platform
