#include "platform/file_io.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

OpenInputResult OpenInputFile(const char* path, int& fd, uint64_t& size) {
  // O_NONBLOCK keeps open(2) from waiting for a writer when the path is a FIFO.
  int opened = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (opened < 0) return OpenInputResult::kCannotOpen;
  struct stat info {};
  if (::fstat(opened, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(opened);
    return OpenInputResult::kNotRegularFile;
  }
  if (static_cast<uint64_t>(info.st_size) > UINT32_MAX) {
    ::close(opened);
    return OpenInputResult::kTooLarge;
  }
  fd = opened;
  size = static_cast<uint64_t>(info.st_size);
  return OpenInputResult::kOk;
}

size_t ReadAt(int fd, void* dst, size_t n, uint64_t offset) {
  auto* out = static_cast<char*>(dst);
  size_t done = 0;
  while (done < n) {
    ssize_t got = ::pread(fd, out + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

bool WriteAll(int fd, const void* src, size_t n) {
  const auto* in = static_cast<const char*>(src);
  while (n > 0) {
    ssize_t put = ::write(fd, in, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    in += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

bool CloseFd(int fd) { return ::close(fd) == 0; }

void IgnoreWriteSignals() {
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace platform
