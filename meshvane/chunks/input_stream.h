// The input stream `infile` reads: a byte source over either a regular file
// (read through a fixed buffer, so memory stays the same for any input size)
// or a block of memory. Past the end every byte read yields -1 and the
// position stays put, as fgetc does; seeking beyond the end is allowed.
// A read that fails, or a file that ends before the size measured at the
// start, is not an end: the stream remembers it (ReadFailed()), reads nothing
// more and yields -1 from there on, as at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/memory.h"

namespace meshvane {

class InputStream {
 public:
  static constexpr size_t kBufferSize = 1 << 18;

  // Reads files through a buffer of its own, allocated on the first OpenFile.
  InputStream() = default;
  // Reads files through `buffer`, kBufferSize bytes that outlive the stream.
  explicit InputStream(uint8_t* buffer) : storage_(buffer) {}
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  // Reads `size` bytes of `data`, which must outlive the stream's use.
  void OpenMemory(const uint8_t* data, size_t size);
  // Takes over `fd`, a regular file of `size` bytes.
  void OpenFile(int fd, uint64_t size);
  // Closes the file, if any. False when closing reported an error.
  [[nodiscard]] bool Close();

  // True once a read of the file failed or found it shorter than its size.
  bool ReadFailed() const { return failed_; }
  // Why: the system's error text, or that the file became shorter.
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

  std::unique_ptr<uint8_t[]> ownStorage_;
  uint8_t* storage_ = nullptr;
  platform::PreparedPrefix storageReady_;
  const uint8_t* buf_ = nullptr;
  uint64_t bufStart_ = 0;
  uint64_t bufLen_ = 0;
  uint64_t pos_ = 0;
  uint64_t size_ = 0;
  int fd_ = -1;
  bool failed_ = false;
  int readError_ = 0;  // errno of the failed read; 0 when the file shrank
};

}  // namespace meshvane
