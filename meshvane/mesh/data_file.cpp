#include "meshvane/mesh/data_file.h"

#include <charconv>

#include "platform/file_io.h"

namespace meshvane {

TextOutput outfile;

void TextOutput::AttachFd(int fd) {
  used_ = 0;
  fd_ = fd;
  sink_ = nullptr;
  failed_ = false;
}

void TextOutput::AttachString(std::string* sink) {
  used_ = 0;
  fd_ = -1;
  sink_ = sink;
  failed_ = false;
}

void TextOutput::AttachNothing() { AttachString(nullptr); }

void TextOutput::PutUint(uint32_t value) {
  Reserve(10);
  auto result = std::to_chars(buffer_ + used_, buffer_ + kBufferSize, value);
  used_ = static_cast<size_t>(result.ptr - buffer_);
}

void TextOutput::PutFixed6(double value) {
  Reserve(kMaxFixedText);
  used_ += FormatFixed6(value, buffer_ + used_);
}

void TextOutput::Drain() {
  if (!failed_) {
    if (fd_ >= 0) {
      failed_ = !platform::WriteAll(fd_, buffer_, used_);
    } else if (sink_ != nullptr) {
      sink_->append(buffer_, used_);
    }
  }
  used_ = 0;
}

bool TextOutput::Finish() {
  Drain();
  return !failed_;
}

}  // namespace meshvane
