#include "platform/streams/file_sink.h"

#include <cerrno>

#include "platform/file_io.h"

namespace platform {

bool FileSink::Write(const char* text, size_t n, bool last) {
  // A failure of a piece in hand stops the rest.
  if (error_ != 0) return false;
  if (!reserve_.Allows(n)) {
    reserveReached_ = reserve_.reserveBytes();
    error_ = ENOSPC;
    return false;
  }
  // The last piece is written here, after those in hand: the closing sync
  // waits for it anyway.
  // This piece keeps to what the caller was told before it: its buffers
  // grow only after the Write() that says the sink holds more.
  const size_t held = PiecesHeld();
  handed_ += n;
  if (!last && behind_.Hand(text, n, held)) return true;
  behind_.Wait();
  if (error_ != 0) return false;
  WritePiece(text, n, last);
  return error_ == 0;
}

void FileSink::WritePiece(const char* text, size_t n, bool last) {
  if (error_ != 0) return;  // after a piece that failed, nothing more
  if (!WriteAll(fd_, text, n)) {
    error_ = errno != 0 ? errno : EIO;
    return;
  }
  // The disk syncs what is written while the next text is formatted. After
  // the last bytes the closing sync comes at once and does it itself.
  if (!last && written_ + n >= kEarlySyncFrom) earlySync_.Start(fd_);
  written_ += n;
}

bool FileSink::Finish() {
  behind_.Wait();
  // A sync that failed lost data that was written: the file is not good.
  const int syncError = earlySync_.Wait();
  if (syncError != 0 && error_ == 0) error_ = syncError;
  return error_ == 0;
}

}  // namespace platform
