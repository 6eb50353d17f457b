#include "meshvane/mesh/number_format.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace meshvane {
namespace {

constexpr uint64_t kMillion = 1000000;

// printf's "%f" is the exact decimal value of the double rounded to six
// decimals, ties to even. For |value| < 2^43 that is exact integer work:
// value = m * 2^-s, so value * 10^6 rounded is (m * 10^6) >> s with the
// remainder deciding the rounding, and m * 10^6 < 2^73 fits in 128 bits.
// False for larger magnitudes, infinities and NaNs.
bool RoundToMillionths(double value, uint64_t& millionths) {
  const auto bits = std::bit_cast<uint64_t>(value);
  const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  if (biased >= 1023 + 43) return false;
  const uint64_t m = biased == 0 ? fraction : (fraction | (uint64_t{1} << 52));
  const int s = (biased == 0 ? 1074 : 1075 - biased);  // at least 10 here
  const unsigned __int128 scaled = static_cast<unsigned __int128>(m) * kMillion;
  if (s >= 128) {
    millionths = 0;  // below 2^-54 millionths: rounds to zero
    return true;
  }
  uint64_t q = static_cast<uint64_t>(scaled >> s);
  const unsigned __int128 rest = scaled - (static_cast<unsigned __int128>(q) << s);
  const unsigned __int128 half = static_cast<unsigned __int128>(1) << (s - 1);
  if (rest > half || (rest == half && (q & 1) != 0)) ++q;
  millionths = q;
  return true;
}

}  // namespace

size_t FormatFixed6(double value, char* out) {
  uint64_t millionths = 0;
  if (!RoundToMillionths(value, millionths)) {
    // to_chars is exact too, and its texts for infinities and NaNs ("inf",
    // "-nan", ...) are printf's; it never consults the locale.
    auto result = std::to_chars(out, out + kMaxFixedText, value, std::chars_format::fixed, 6);
    return static_cast<size_t>(result.ptr - out);
  }
  char* at = out;
  if (std::signbit(value)) *at++ = '-';  // printf keeps it on -0.000000
  at = std::to_chars(at, out + kMaxFixedText, millionths / kMillion).ptr;
  *at++ = '.';
  uint64_t decimals = millionths % kMillion;
  for (int i = 5; i >= 0; --i) {
    at[i] = static_cast<char>('0' + decimals % 10);
    decimals /= 10;
  }
  return static_cast<size_t>(at + 6 - out);
}

}  // namespace meshvane
