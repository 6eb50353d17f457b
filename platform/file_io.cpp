#include "platform/file_io.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool OpenInputFile(const char* path, int& fd, uint64_t& size, Failure& failure) {
  // O_NONBLOCK keeps open(2) from waiting for a writer when the path is a FIFO.
  int opened = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (opened < 0) {
    failure = FailureOf("open", path, errno);
    return false;
  }
  struct stat info {};
  if (::fstat(opened, &info) != 0) {
    failure = FailureOf("measure", path, errno);
    ::close(opened);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    failure = S_ISDIR(info.st_mode) ? FailureOf("read", path, EISDIR)
                                    : FailureWithReason("read", path, "not a regular file");
    ::close(opened);
    return false;
  }
  if (static_cast<uint64_t>(info.st_size) > UINT32_MAX) {
    failure = FailureWithReason("read", path, "4 GiB or more, beyond the format's 32-bit offsets");
    ::close(opened);
    return false;
  }
  fd = opened;
  size = static_cast<uint64_t>(info.st_size);
  return true;
}

ReadResult ReadAt(int fd, void* dst, size_t n, uint64_t offset) {
  auto* out = static_cast<char*>(dst);
  ReadResult result;
  while (result.bytes < n) {
    // Each round resumes behind what has arrived: after 3 of 10 bytes at offset 100 it asks for 7
    // at 103.
    ssize_t got = ::pread(fd, out + result.bytes, n - result.bytes, static_cast<off_t>(offset + result.bytes));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      result.error = errno;
      break;
    }
    if (got == 0) break;
    result.bytes += static_cast<size_t>(got);
  }
  return result;
}

namespace {

// Retries interrupted and short writes; `offset` < 0 writes at the file
// position. A write that makes no progress counts as a full disk.
bool WriteLoop(int fd, const char* in, size_t n, int64_t offset) {
  while (n > 0) {
    ssize_t put = offset < 0 ? ::write(fd, in, n) : ::pwrite(fd, in, n, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    if (put == 0) {
      // A write that returns 0 sets no errno, so callers that read it need one supplied.
      errno = ENOSPC;
      return false;
    }
    in += put;
    n -= static_cast<size_t>(put);
    // The -1 from WriteAll must stay negative, or the next round would switch to pwrite.
    if (offset >= 0) offset += put;
  }
  return true;
}

}  // namespace

bool WriteAll(int fd, const void* src, size_t n) { return WriteLoop(fd, static_cast<const char*>(src), n, -1); }

bool WriteAllAt(int fd, const void* src, size_t n, uint64_t offset) {
  return WriteLoop(fd, static_cast<const char*>(src), n, static_cast<int64_t>(offset));
}

bool LockExclusive(int fd) {
  while (::flock(fd, LOCK_EX) != 0)
    if (errno != EINTR) return false;
  return true;
}

bool CloseFd(int fd) { return ::close(fd) == 0; }

void OpenStandardDescriptors() {
  // One poll tells of all three (POLLNVAL: closed) where three fcntl calls
  // did (2 of the 122 system calls an empty input made); should it fail,
  // each is asked.
  struct pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  const bool polled = ::poll(standard, 3, 0) >= 0;
  for (int wanted = 0; wanted <= 2; ++wanted) {
    if (polled ? (standard[wanted].revents & POLLNVAL) == 0 : (::fcntl(wanted, F_GETFD) >= 0 || errno != EBADF))
      continue;
    // The lowest free descriptor is the closed one.
    int fd = ::open("/dev/null", O_RDWR);
    if (fd >= 0 && fd != wanted) {
      (void)::dup2(fd, wanted);
      ::close(fd);
    }
  }
}

void IgnoreWriteSignals() {
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace platform
