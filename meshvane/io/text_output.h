// A buffered text writer over an OutputSink (seam.h): the text collects in
// one of a ring of fixed buffers, which goes to the sink in one piece
// whenever the next text would not fit, and at the end; the text goes on in
// the next buffer, so the sink may still be writing the pieces it holds
// (PiecesHeld()) meanwhile: two buffers, or one more than the sink holds,
// taken in turn as the sink comes to hold more. Every
// piece but the last is a full buffer, less what the caller reserved and
// could not fit: each write costs the sink more than the bytes it copies. It
// knows nothing of what the text says. A failed write is remembered: the
// text after it is dropped and Finish() reports it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "seam/seam.h"

namespace meshvane {

class TextOutput {
 public:
  // Collects text in turn in the `size` bytes at `first` and at `second`,
  // which outlive the writer.
  TextOutput(char* first, char* second, size_t size) : buffers_{first, second}, count_(2), buffer_(first), size_(size) {}
  // In turn in the `count` buffers of `size` bytes at `buffers` (at most
  // kMostBuffers), which must be more than any sink it writes to holds.
  TextOutput(char* const* buffers, size_t count, size_t size);
  static constexpr size_t kMostBuffers = OutputSink::kMostPiecesHeld + 1;
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;

  // Starts a new text for `sink`, which must outlive its use.
  void Attach(OutputSink& sink);

  void PutChar(char c) {
    if (used_ == size_) Drain(false);
    buffer_[used_++] = c;
  }

  // Copies `n` chars of text made elsewhere, across as many drains as it
  // takes.
  void PutText(const char* text, size_t n);

  // Room for `n` chars (at most a buffer's size) at the end of the text,
  // draining the buffer first if need be. The caller writes there and then
  // Commit()s the end of what it wrote.
  char* Reserve(size_t n) {
    if (size_ - used_ < n) Drain(false);
    return buffer_ + used_;
  }
  void Commit(char* end) { used_ = static_cast<size_t>(end - buffer_); }
  // Chars that fit before the next drain.
  size_t Room() const { return size_ - used_; }

  // Hands the rest of the text to the sink and ends it; false if anything
  // failed, with Error() saying what.
  [[nodiscard]] bool Finish();
  // A write failed: the rest of the text is dropped, so need not be made.
  bool Failed() const { return failed_; }
  int Error() const;

 private:
  void Drain(bool last);
  // Takes as many buffers in turn as the sink now needs.
  void FitRing();

  char* buffers_[kMostBuffers];
  size_t count_;      // buffers given
  size_t ring_ = 2;   // buffers taken in turn for the sink attached
  size_t current_ = 0;
  char* buffer_;  // the one the text collects in
  size_t size_;   // of each
  size_t used_ = 0;
  OutputSink* sink_ = nullptr;
  bool failed_ = false;
};

}  // namespace meshvane
