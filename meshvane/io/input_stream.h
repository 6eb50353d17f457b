// The input stream `infile` reads: a byte source over an InputSource (seam.h),
// read in place when the source holds its bytes in memory, else through a
// fixed buffer, so memory stays the same for any input size. Past the end
// every byte read yields -1 and the position stays put, as fgetc does;
// seeking beyond the end is allowed. A read that fails, or an input that ends
// before the size measured at the start, is not an end: the stream remembers
// it (ReadFailed()), reads nothing more and yields -1 from there on, as at
// the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "seam/seam.h"

namespace meshvane {

class InputStream {
 public:
  static constexpr size_t kBufferSize = 1 << 18;

  // Reads through `buffer`, kBufferSize bytes that outlive the stream.
  explicit InputStream(uint8_t* buffer) : storage_(buffer) {}
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  // Reads `source`, which must outlive the stream's use, from byte 0.
  void Open(InputSource& source);
  // Lets go of the source.
  void Close();

  // The source's size, measured when it was opened.
  uint64_t Size() const { return size_; }

  // True once a read of the input failed or found it shorter than its size.
  bool ReadFailed() const { return failed_; }
  // Why: the system's error text, or that the input became shorter.
  std::string ReadFailure() const;

  uint64_t Tell() const { return pos_; }
  void Seek(uint64_t pos) { pos_ = pos; }

  // The next byte, 0 to 255, or -1 at or past the end.
  int Get() {
    uint64_t inBuffer = pos_ - bufStart_;  // wraps to huge when pos_ < bufStart_
    if (inBuffer < bufLen_) {
      ++pos_;
      return buf_[inBuffer];
    }
    return GetSlow();
  }

  // Copies up to `n` bytes to `dst` and advances by the number copied.
  size_t Read(void* dst, size_t n) {
    uint64_t inBuffer = pos_ - bufStart_;
    if (inBuffer < bufLen_ && bufLen_ - inBuffer >= n) {
      std::memcpy(dst, buf_ + inBuffer, n);
      pos_ += n;
      return n;
    }
    return ReadSlow(dst, n);
  }

 private:
  int GetSlow();
  size_t ReadSlow(void* dst, size_t n);
  bool Refill();  // loads the buffer at pos_; false at the end or on a failure

  uint8_t* storage_;
  InputSource* source_ = nullptr;  // null when the bytes are in place
  size_t chunk_ = kBufferSize;     // bytes per read
  const uint8_t* buf_ = nullptr;
  uint64_t bufStart_ = 0;
  uint64_t bufLen_ = 0;
  uint64_t pos_ = 0;
  uint64_t size_ = 0;
  bool failed_ = false;
  int readError_ = 0;  // the system's code of the failed read; 0 when the input shrank
};

}  // namespace meshvane
