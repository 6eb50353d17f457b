/*
 * Passes positioned reads on to the helper in file_io.h and converts its result to the interface's
 * type.
 */
#include "platform/streams/file_source.h"

#include "platform/file_io.h"

namespace platform {

meshvane::ReadResult FileSource::ReadAt(void* dst, size_t n, uint64_t offset) {
  const ReadResult got = platform::ReadAt(fd_, dst, n, offset);
  return {got.bytes, got.error};
}

bool FileSource::Close() {
  if (fd_ < 0) return true;
  const bool ok = CloseFd(fd_);
  // Makes the destructor's later Close() do nothing.
  fd_ = -1;
  return ok;
}

}  // namespace platform
