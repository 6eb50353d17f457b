#include "meshvane/io/text_output.h"

#include <cstring>

namespace meshvane {

TextOutput::TextOutput(char* const* buffers, size_t count, size_t size)
    : buffers_{}, count_(count < kMostBuffers ? count : kMostBuffers), buffer_(buffers[0]), size_(size) {
  for (size_t i = 0; i < count_; ++i) buffers_[i] = buffers[i];
}

void TextOutput::Attach(OutputSink& sink) {
  sink_ = &sink;
  ring_ = 2;
  FitRing();
  current_ = 0;
  buffer_ = buffers_[0];
  used_ = 0;
  failed_ = false;
}

void TextOutput::Drain(bool last) {
  if (!failed_ && sink_ != nullptr) {
    failed_ = !sink_->Write(buffer_, used_, last);
    FitRing();
  }
  // The sink may still be reading this one, and those before it it holds.
  current_ = (current_ + 1) % ring_;
  buffer_ = buffers_[current_];
  used_ = 0;
}

void TextOutput::FitRing() {
  // One buffer more than the sink holds, never fewer than before.
  const size_t wanted = sink_->PiecesHeld() + 1;
  if (wanted > ring_) ring_ = wanted > count_ ? count_ : wanted;
}

void TextOutput::PutText(const char* text, size_t n) {
  while (n > 0) {
    if (used_ == size_) Drain(false);
    const size_t take = n < size_ - used_ ? n : size_ - used_;
    std::memcpy(buffer_ + used_, text, take);
    used_ += take;
    text += take;
    n -= take;
  }
}

bool TextOutput::Finish() {
  Drain(/*last=*/true);
  if (sink_ == nullptr) return !failed_;
  // Called even after a failed Write(), since the sink may still be reading a buffer.
  const bool finished = sink_->Finish();
  return finished && !failed_;
}

int TextOutput::Error() const { return sink_ != nullptr ? sink_->Error() : 0; }

}  // namespace meshvane
