#include "platform/file_sink.h"

#include <cerrno>

#include "platform/file_io.h"

namespace platform {

bool FileSink::Write(const char* text, size_t n, bool last) {
  if (error_ != 0) return false;
  if (!WriteAll(fd_, text, n)) {
    error_ = errno != 0 ? errno : EIO;
    return false;
  }
  // The disk syncs what is written while the next text is formatted. After
  // the last bytes the closing sync comes at once and does it itself.
  if (!last && written_ + n >= kEarlySyncFrom) earlySync_.Start(fd_);
  written_ += n;
  return true;
}

bool FileSink::Finish() {
  // A sync that failed lost data that was written: the file is not good.
  const int syncError = earlySync_.Wait();
  if (syncError != 0 && error_ == 0) error_ = syncError;
  return error_ == 0;
}

}  // namespace platform
