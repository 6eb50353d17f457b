// Stands in for the viewer at the root's boot/beos/apps/GLTeapot and records
// how the converter started it, in "viewer-record" beside itself:
//   pid N / pgid N / ignored SIG... / blocked SIG... / fd0 TARGET / fd1 ... / fd2 ...
//   / others FD... (any other descriptor it was given)
//   / ready FD (the descriptor MESHVANE_VIEWER_READY_FD names, if any)
// The record appears whole (written aside, then renamed), so a test that
// sees it can read it.
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string FdTarget(int fd) {
  char target[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  return n < 0 ? "closed" : std::string(target, size_t(n));
}

}  // namespace

int main(int, char** argv) {
  const std::string self = argv[0];
  const std::string dir = self.substr(0, self.rfind('/') + 1);
  // Appended piece by piece: GCC 12 warns (-Wrestrict, a false alarm) on
  // "literal" + std::string once the optimiser inlines it.
  std::string record = "pid ";
  record += std::to_string(getpid());
  record += "\npgid ";
  record += std::to_string(getpgrp());
  record += "\nignored";
  for (int s = 1; s < NSIG; ++s) {
    struct sigaction action {};
    if (sigaction(s, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) record.append(" ").append(std::to_string(s));
  }
  record += "\nblocked";
  sigset_t mask;
  sigprocmask(SIG_BLOCK, nullptr, &mask);
  for (int s = 1; s < NSIG; ++s) {
    if (sigismember(&mask, s) == 1) record.append(" ").append(std::to_string(s));
  }
  record += "\n";
  for (int fd = 0; fd < 3; ++fd) record.append("fd").append(std::to_string(fd)).append(" ").append(FdTarget(fd)).append("\n");
  record += "others";
  for (int fd = 3; fd < 1024; ++fd) {
    if (FdTarget(fd) != "closed") record.append(" ").append(std::to_string(fd));
  }
  record += "\nready";
  if (const char* ready = std::getenv("MESHVANE_VIEWER_READY_FD")) record += std::string(" ") + ready;
  record += "\n";

  const std::string aside = dir + "viewer-record.part";
  FILE* out = std::fopen(aside.c_str(), "w");
  if (out == nullptr) return 1;
  std::fputs(record.c_str(), out);
  if (std::fclose(out) != 0) return 1;
  return std::rename(aside.c_str(), (dir + "viewer-record").c_str()) == 0 ? 0 : 1;
}
