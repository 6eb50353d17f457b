/*
 * Formats doubles as "%f" text, singly or in lines, through the shared PutFixed6Portable() and
 * PutSeparator(). FormatFixed6Lines() goes through a function pointer set once at start-up, so the
 * processor is not tested again on each call.
 */
#include "meshvane/io/number_format.h"

#include "meshvane/io/number_format_parts.h"

namespace meshvane {
namespace {

using namespace number_parts;

using LineFormatter = size_t (*)(const double*, size_t, size_t, char*);

LineFormatter ChooseLineFormatter() {
  return HaveAvx2Formatter() ? FormatFixed6LinesAvx2 : FormatFixed6LinesPortable;
}

const LineFormatter chosenLineFormatter = ChooseLineFormatter();

}  // namespace

size_t FormatFixed6(double value, char* out) {
  return static_cast<size_t>(PutFixed6Portable(value, out) - out);
}

size_t FormatFixed6LinesPortable(const double* values, size_t lines, size_t perLine, char* out) {
  char* at = out;
  for (size_t line = 0; line < lines; ++line) {
    for (size_t i = 0; i < perLine; ++i) {
      at = PutFixed6Portable(*values++, at);
      // True for a line's last value: with perLine 6, i = 5 gets the line feed and 0 to 4 a space.
      at = PutSeparator(i + 1 == perLine, at);
    }
  }
  return static_cast<size_t>(at - out);
}

size_t FormatFixed6Lines(const double* values, size_t lines, size_t perLine, char* out) {
  return chosenLineFormatter(values, lines, perLine, out);
}

}  // namespace meshvane
