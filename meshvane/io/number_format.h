// printf-exact number formatting for the teapot data file: "%f" without
// printf, without the locale, and the same bytes on every input.
#pragma once

#include <cstddef>

namespace meshvane {

// Room one number needs in an output buffer: its longest text (DBL_MAX) plus
// the slack of the 8-byte stores the fast paths make past the text's end.
inline constexpr size_t kMaxFixedText = 320;

// printf("%f") of `value` into `out`, which must hold kMaxFixedText chars;
// returns the number written.
size_t FormatFixed6(double value, char* out);

// `lines` lines of `perLine` values each, one after the other in `values`:
// each value with "%f", separated by single spaces, each line ended by a line
// feed. `out` must hold lines * perLine * kMaxFixedText chars; returns the
// number written. Takes the AVX2 path where the processor has it.
size_t FormatFixed6Lines(const double* values, size_t lines, size_t perLine, char* out);

// The two paths of FormatFixed6Lines, each usable on its own (tests,
// benchmarks). The AVX2 one may only run where HaveAvx2Formatter().
size_t FormatFixed6LinesPortable(const double* values, size_t lines, size_t perLine, char* out);
size_t FormatFixed6LinesAvx2(const double* values, size_t lines, size_t perLine, char* out);
bool HaveAvx2Formatter();

}  // namespace meshvane
