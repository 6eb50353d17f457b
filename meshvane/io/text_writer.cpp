#include "meshvane/io/text_writer.h"

#include <cstring>

namespace meshvane {

TextWriter& TextWriter::operator<<(double value) {
  // 1e+308 at most 6 digits, a sign, a point and an exponent of three.
  char text[32];
  Append(text, static_cast<size_t>(
                   std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6).ptr - text));
  return *this;
}

void TextWriter::Flush() {
  if (used_ == 0) return;
  const size_t n = used_;
  used_ = 0;
  Hand(buffer_.data(), n);
}

void TextWriter::Append(const char* text, size_t n) {
  if (buffer_.size() - used_ < n) {
    Flush();
    if (n >= buffer_.size()) {
      Hand(text, n);
      return;
    }
  }
  if (n > 0) std::memcpy(buffer_.data() + used_, text, n);
  used_ += n;
}

void TextWriter::Hand(const char* text, size_t n) {
  if (tied_ != nullptr) tied_->Flush();
  // A failure stays with the sink (Error()); the text after it is taken all
  // the same, so whoever writes is not cut short.
  (void)sink_->Write(text, n, false);
}

}  // namespace meshvane
