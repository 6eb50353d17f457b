/*
 * Swaps buffers at each drain and latches a failed write until the next Attach().
 */
#include "meshvane/io/text_output.h"

namespace meshvane {

void TextOutput::Attach(OutputSink& sink) {
  sink_ = &sink;
  buffer_ = buffers_[0];
  used_ = 0;
  failed_ = false;
}

void TextOutput::Drain(bool last) {
  if (!failed_ && sink_ != nullptr) failed_ = !sink_->Write(buffer_, used_, last);
  // The sink may still be reading this one.
  buffer_ = buffer_ == buffers_[0] ? buffers_[1] : buffers_[0];
  // Even a dropped piece empties the buffer, so Reserve() still finds room.
  used_ = 0;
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
