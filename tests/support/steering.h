// Outside text that could steer a terminal, for the tests of what either
// program shows there: the text itself, the same as a terminal is shown it
// (written out by hand, a truth apart from the rule), and a finder of the
// bytes that must never reach a terminal raw.
#pragma once

#include <cstdio>
#include <string>

namespace testing_support {

// A byte of every kind a terminal could be steered by: C0 (ESC, BEL, a line
// feed), DEL, a raw C1 byte (CSI), C1 in UTF-8 (U+009B), a byte that is no
// UTF-8; and "é", valid UTF-8 that is shown as it is.
inline const std::string kSteering = "m\x1b]0;x\x07\x7f\x9b\xc2\x9b\xff\xc3\xa9\nz";
inline const std::string kSteeringShown = "m\\x1b]0;x\\x07\\x7f\\x9b\\xc2\\x9b\\xff\xc3\xa9\\x0az";

// `text` (a path, a line) with every kSteering in it as a terminal is shown it.
inline std::string ShownPath(const std::string& text) {
  std::string shown = text;
  for (size_t at; (at = shown.find(kSteering)) != std::string::npos;) shown.replace(at, kSteering.size(), kSteeringShown);
  return shown;
}

// The bytes of `text` that could steer a terminal, as \xHH, but the BEL that
// begins the converter's own "\aERROR" lines; "" when there is none.
inline std::string SteeringBytes(std::string text) {
  for (size_t at; (at = text.find("\aERROR")) != std::string::npos;) text.erase(at, 1);
  std::string found;
  for (const char letter : text) {
    const auto c = static_cast<unsigned char>(letter);
    if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0xFF) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      found += hex;
    }
  }
  return found;
}

}  // namespace testing_support
