// printf-exact number formatting for the teapot data file: "%f" without
// printf, without the locale, and the same bytes on every input.
#pragma once

#include <cstddef>

namespace meshvane {

// printf("%f") of `value` into `out`, which must hold kMaxFixedText chars;
// returns the number written.
inline constexpr size_t kMaxFixedText = 320;
size_t FormatFixed6(double value, char* out);

}  // namespace meshvane
