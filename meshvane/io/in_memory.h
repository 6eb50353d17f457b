// The seam's ends over memory: an input held in memory, read in place or
// streamed through a buffer of any size, and a data file kept in a string or
// dropped. The in-memory conversion, the tests and the fuzzer use them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "seam/seam.h"

namespace meshvane {

class MemorySource : public InputSource {
 public:
  // `bytes` must outlive the source. A `largestRead` other than 0 hides the
  // bytes from the stream, which then reads them that many at a time.
  MemorySource(const uint8_t* bytes, size_t size, size_t largestRead = 0)
      : bytes_(bytes), size_(size), largestRead_(largestRead) {}

  uint64_t Size() const override { return size_; }
  const uint8_t* Contents() const override { return largestRead_ == 0 ? bytes_ : nullptr; }
  ReadResult ReadAt(void* dst, size_t n, uint64_t offset) override {
    if (offset >= size_) return {};
    const size_t left = static_cast<size_t>(size_ - offset);
    const size_t take = n < left ? n : left;
    std::memcpy(dst, bytes_ + offset, take);
    return {take, 0};
  }
  size_t LargestRead() const override { return largestRead_ == 0 ? SIZE_MAX : largestRead_; }

 private:
  const uint8_t* bytes_;
  size_t size_;
  size_t largestRead_;
};

// Appends the text to `*text`, or drops it when `text` is null.
class StringSink : public OutputSink {
 public:
  explicit StringSink(std::string* text) : text_(text) {}
  bool Write(const char* text, size_t n, bool) override {
    if (text_ != nullptr) text_->append(text, n);
    return true;
  }
  int Error() const override { return 0; }

 private:
  std::string* text_;
};

}  // namespace meshvane
