// The seam's ends over memory: an input held in memory, read in place or
// streamed through a buffer of any size, a data file kept in a string or
// dropped, and task runners without threads: one that runs the jobs in
// order, one that runs them in a shuffled order while claiming to run many
// at once, so that the parallel paths of the conversion run and must give
// the same text. The in-memory conversion, the tests and the fuzzer use
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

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
  // Done with each piece when Write() returns; it holds none.
  bool Write(const char* text, size_t n, bool) override {
    if (text_ != nullptr) text_->append(text, n);
    return true;
  }
  int Error() const override { return 0; }

 private:
  std::string* text_;
};

// Every job in turn, on the caller's thread.
class SerialRunner : public TaskRunner {
 public:
  size_t Width() const override { return 1; }
  void Run(size_t n, Job job, void* context) override {
    for (size_t i = 0; i < n; ++i) job(context, i);
  }
};

// Claims `width` jobs at once, so the conversion splits its work as it would
// for a pool of that width, then runs the jobs on the caller's thread in an
// order drawn from `seed`: a job that wrote outside its own part, or read
// another's result, gives a different text.
class ShuffledRunner : public TaskRunner {
 public:
  ShuffledRunner(size_t width, uint64_t seed) : width_(width), state_(seed | 1) {}
  size_t Width() const override { return width_; }
  void Run(size_t n, Job job, void* context) override {
    order_.resize(n);
    for (size_t i = 0; i < n; ++i) order_[i] = i;
    for (size_t i = n; i > 1; --i) {
      const size_t j = static_cast<size_t>(Next() % i);
      const size_t kept = order_[i - 1];
      order_[i - 1] = order_[j];
      order_[j] = kept;
    }
    for (const size_t i : order_) job(context, i);
  }

 private:
  uint64_t Next() {  // xorshift64
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }

  size_t width_;
  uint64_t state_;
  std::vector<size_t> order_;
};

}  // namespace meshvane
