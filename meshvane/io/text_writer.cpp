#include "meshvane/io/text_writer.h"

#include <cstdio>
#include <cstring>

namespace meshvane {

TextWriter& TextWriter::operator<<(double value) {
  // At most a sign, six digits, a point and an exponent of three. printf
  // itself (the C locale's point), as a stream does: to_chars would need
  // libm (io/number_format_parts.h).
  char text[32];
  Append(text, static_cast<size_t>(std::snprintf(text, sizeof text, "%g", value)));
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
