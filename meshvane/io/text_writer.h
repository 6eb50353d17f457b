// Plain text for a person: the walk's report and the driver's messages.
// Appends text and numbers to a buffer of the caller's and hands it to an
// OutputSink (seam.h) when it is full and on Flush(); with no buffer every
// piece goes at once. Numbers come out as a default std::ostream writes
// them, without the streams: their static initialiser (std::ios_base::Init
// building the classic locale) and the facets and imports they bring cost
// an empty conversion 93k of its 362k instructions and 12 of its 94 page
// faults, and halved the program (1.18 MB to 594 KB).
#pragma once

#include <charconv>
#include <concepts>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "seam/seam.h"

namespace meshvane {

class TextWriter {
 public:
  // `sink` must be done with each piece when its Write() returns. A `tied`
  // writer is flushed before any of this one's text goes out, so two writers
  // to one place keep their order (as std::cerr with std::cout).
  constexpr TextWriter(OutputSink& sink, std::span<char> buffer, TextWriter* tied = nullptr)
      : sink_(&sink), buffer_(buffer), tied_(tied) {}
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;
  ~TextWriter() { Flush(); }

  TextWriter& operator<<(std::string_view text) {
    Append(text.data(), text.size());
    return *this;
  }
  TextWriter& operator<<(const char* text) { return *this << std::string_view(text); }
  TextWriter& operator<<(const std::string& text) { return *this << std::string_view(text); }
  TextWriter& operator<<(char c) {
    Append(&c, 1);
    return *this;
  }
  // Integers in decimal; the character types and bool are left out, as a
  // stream would not write them as numbers.
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, signed char> &&
             !std::same_as<T, unsigned char>)
  TextWriter& operator<<(T value) {
    char text[24];
    Append(text, static_cast<size_t>(std::to_chars(text, text + sizeof text, value).ptr - text));
    return *this;
  }
  // printf's "%g": six significant digits, "inf", "-nan" and so on.
  TextWriter& operator<<(double value);

  // Hands the buffered text to the sink.
  void Flush();
  // The system's code of the sink's first failure, 0 if none.
  int Error() const { return sink_->Error(); }

 private:
  void Append(const char* text, size_t n);
  void Hand(const char* text, size_t n);

  OutputSink* sink_;
  std::span<char> buffer_;
  size_t used_ = 0;
  TextWriter* tied_;
};

}  // namespace meshvane
