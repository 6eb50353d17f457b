#include "viewer/ready_signal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/root/spawn.h"

namespace viewer {
namespace {

int readyFd = -1;

}  // namespace

void TakeReadyDescriptor() {
  const char* named = std::getenv(platform::kReadyVariable);
  if (named == nullptr) return;
  char* end = nullptr;
  const long fd = std::strtol(named, &end, 10);
  unsetenv(platform::kReadyVariable);
  struct stat info {};
  // Only a pipe's end is closed: a descriptor that is anything else was not
  // given for this.
  if (*end != '\0' || fd < 3 || fd > 1023 || fstat(int(fd), &info) != 0 || !S_ISFIFO(info.st_mode)) return;
  readyFd = int(fd);
  fcntl(readyFd, F_SETFD, FD_CLOEXEC);
}

void SignalReady() {
  if (readyFd < 0) return;
  close(readyFd);
  readyFd = -1;
}

}  // namespace viewer
