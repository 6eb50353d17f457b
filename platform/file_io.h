// Thin, checked wrappers over the operating system's file calls. The only
// place besides atomic_file and spawn that talks to the kernel.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

enum class OpenInputResult { kOk, kCannotOpen, kNotRegularFile, kTooLarge };

// Opens `path` for reading without blocking on FIFOs, and accepts it only as a
// regular file; on kOk `fd` and `size` are set.
OpenInputResult OpenInputFile(const char* path, int& fd, uint64_t& size);

// Reads up to `n` bytes at `offset`, retrying interrupted and short reads.
// Returns the bytes read; fewer than `n` means the end of the file or an error.
size_t ReadAt(int fd, void* dst, size_t n, uint64_t offset);

// Writes all `n` bytes, retrying interrupted and short writes. False on error.
[[nodiscard]] bool WriteAll(int fd, const void* src, size_t n);

// close(2); false when it reports an error.
[[nodiscard]] bool CloseFd(int fd);

// A write past the file-size limit must fail with a message, and a console
// that went away (a closed pipe) must not end the conversion: SIGXFSZ and
// SIGPIPE are ignored, so the writes report EFBIG and EPIPE instead.
void IgnoreWriteSignals();

}  // namespace platform
