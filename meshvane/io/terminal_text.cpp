#include "meshvane/io/terminal_text.h"

#include <cstddef>

namespace meshvane {
namespace {

bool Continues(std::string_view text, size_t at, unsigned char low = 0x80, unsigned char high = 0xBF) {
  if (at >= text.size()) return false;
  const auto byte = static_cast<unsigned char>(text[at]);
  return byte >= low && byte <= high;
}

// The length of the valid UTF-8 sequence of a printable character at
// `at`, 0 when the byte there begins none (a control, or a byte that
// belongs to no valid sequence: overlong forms, surrogates, beyond
// U+10FFFF, a cut-off sequence, a lone continuation byte).
size_t PrintableLength(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return lead >= 0x20 && lead != 0x7F ? 1 : 0;
  // C2 80-9F is U+0080-U+009F, the C1 controls.
  if (lead == 0xC2) return Continues(text, at + 1, 0xA0) ? 2 : 0;
  if (lead >= 0xC3 && lead <= 0xDF) return Continues(text, at + 1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong form
    const unsigned char high = lead == 0xED ? 0x9F : 0xBF;  // no surrogate
    return Continues(text, at + 1, low, high) && Continues(text, at + 2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;   // no overlong form
    const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing beyond U+10FFFF
    return Continues(text, at + 1, low, high) && Continues(text, at + 2) && Continues(text, at + 3) ? 4 : 0;
  }
  return 0;
}

}  // namespace

std::string EscapeControls(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    if (const size_t length = PrintableLength(text, at); length > 0) {
      shown.append(text.substr(at, length));
      at += length;
      continue;
    }
    // One byte at a time: what follows a bad byte may begin a good sequence.
    const auto byte = static_cast<unsigned char>(text[at++]);
    shown += "\\x";
    shown.push_back(kDigits[byte >> 4]);
    shown.push_back(kDigits[byte & 0xF]);
  }
  return shown;
}

std::string ShownOn(bool terminal, std::string_view text) {
  return terminal ? EscapeControls(text) : std::string(text);
}

std::string LineShownOn(bool terminal, std::string_view line) {
  if (!terminal) return std::string(line);
  const size_t first = line.find_first_not_of('\t');
  if (first == std::string_view::npos) return std::string(line);
  const bool ends = line.back() == '\n';
  const std::string_view body = line.substr(first, line.size() - first - (ends ? 1 : 0));
  return std::string(line.substr(0, first)) + EscapeControls(body) + (ends ? "\n" : "");
}

}  // namespace meshvane
