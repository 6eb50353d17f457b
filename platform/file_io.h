// Thin, checked wrappers over the operating system's file calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/failure.h"

namespace platform {

// Opens `path` for reading without blocking on FIFOs, and accepts it only as a
// regular file below 4 GiB; true with `fd` and `size` set, otherwise false
// with `failure` saying why.
[[nodiscard]] bool OpenInputFile(const char* path, int& fd, uint64_t& size, Failure& failure);

struct ReadResult {
  size_t bytes = 0;  // bytes read
  int error = 0;     // errno of the read that failed; 0 when it met the end
};

// Reads up to `n` bytes at `offset`, retrying interrupted and short reads.
// Fewer than `n` bytes means the end of the file (error 0) or a failed read.
ReadResult ReadAt(int fd, void* dst, size_t n, uint64_t offset);

// Writes all `n` bytes, retrying interrupted and short writes. False on error,
// with errno set (a write that makes no progress counts as ENOSPC).
[[nodiscard]] bool WriteAll(int fd, const void* src, size_t n);

// Writes all `n` bytes at `offset`, as WriteAll does.
[[nodiscard]] bool WriteAllAt(int fd, const void* src, size_t n, uint64_t offset);

// An exclusive flock, waited for, retried when a signal interrupts it.
[[nodiscard]] bool LockExclusive(int fd);

// close(2); false when it reports an error.
[[nodiscard]] bool CloseFd(int fd);

// Descriptors 0, 1 and 2 that are closed at start are opened on /dev/null,
// so no file the run opens can become standard input, output or error.
void OpenStandardDescriptors();

// A write past the file-size limit must fail with a message, and a console
// that went away (a closed pipe) must not end the conversion: SIGXFSZ and
// SIGPIPE are ignored, so the writes report EFBIG and EPIPE instead.
void IgnoreWriteSignals();

}  // namespace platform
