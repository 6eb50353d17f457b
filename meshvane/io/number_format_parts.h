// The pieces both paths of the "%f" formatter share (number_format.cpp and
// number_format_avx2.cpp); not for use elsewhere.
#pragma once

#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "meshvane/io/number_format.h"

namespace meshvane::number_parts {

inline constexpr uint64_t kMillion = 1000000;
// "00" to "99", so that a pair of digits is one load: a chain of
// multiplications per digit costs more than the lookups.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline void PutPair(uint32_t pair, char* at) { std::memcpy(at, kDigitPairs + 2 * pair, 2); }

// "000" to "999", each padded to four bytes: the six decimals are two loads
// and two stores after one split, a shorter chain than three pairs.
struct DigitTriples {
  char texts[4 * 1000];
};
inline constexpr DigitTriples MakeDigitTriples() {
  DigitTriples triples{};
  for (int i = 0; i < 1000; ++i) {
    triples.texts[4 * i] = static_cast<char>('0' + i / 100);
    triples.texts[4 * i + 1] = static_cast<char>('0' + i / 10 % 10);
    triples.texts[4 * i + 2] = static_cast<char>('0' + i % 10);
  }
  return triples;
}
inline constexpr DigitTriples kDigitTriples = MakeDigitTriples();

// Writes four bytes: the triple's digits and one byte past them, which the
// text after it overwrites (or the slack of kMaxFixedText holds).
inline void PutTriple(uint32_t triple, char* at) { std::memcpy(at, kDigitTriples.texts + 4 * triple, 4); }

// The text of a value that rounded to `millionths` (below 2^63), with the
// sign printf gives it (kept on -0.000000).
inline char* PutMillionths(uint64_t millionths, bool negative, char* at) {
  *at = '-';
  at += negative;
  const uint64_t whole = millionths / kMillion;
  const auto decimals = static_cast<uint32_t>(millionths - whole * kMillion);
  if (whole < 10) {
    *at++ = static_cast<char>('0' + whole);
  } else if (whole < 100) {
    PutPair(static_cast<uint32_t>(whole), at);
    at += 2;
  } else {
    at = std::to_chars(at, at + 20, whole).ptr;
  }
  *at = '.';
  const uint32_t high = decimals / 1000;
  PutTriple(high, at + 1);
  PutTriple(decimals - high * 1000, at + 4);
  return at + 7;
}

// Magnitudes from 2^43 on, infinities and NaNs: printf's "%f" itself, whose
// point is the C locale's (the program never sets another). Not
// std::to_chars of a double: its object file needs libm (fesetround), and
// loading libm cost an empty conversion 25k instructions and 12 page faults.
inline char* PutRare(double value, char* at) {
  return at + std::snprintf(at, kMaxFixedText, "%f", value);
}

// printf's "%f" is the exact decimal value of the double rounded to six
// decimals, ties to even. For |value| < 2^43 that is exact integer work:
// |value| = m * 2^-s, so |value| * 10^6 rounded is (m * 10^6) >> s, rounded
// up when the remainder, plus one for an odd quotient, exceeds half of 2^s.
// m * 10^6 < 2^73 fits in 128 bits; an s beyond 127 leaves less than 2^-54
// millionths, so clamping it to 127 still gives 0. No branch on the value.
inline char* PutFixed6Portable(double value, char* at) {
  const auto bits = std::bit_cast<uint64_t>(value);
  const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
  if (biased >= 1023 + 43) return PutRare(value, at);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  const uint64_t m = fraction | (uint64_t{biased != 0} << 52);
  int s = biased == 0 ? 1074 : 1075 - biased;  // at least 10 here
  s = s < 127 ? s : 127;
  const unsigned __int128 scaled = static_cast<unsigned __int128>(m) * kMillion;
  const auto quotient = static_cast<uint64_t>(scaled >> s);
  const unsigned __int128 rest = scaled & ((static_cast<unsigned __int128>(1) << s) - 1);
  const unsigned __int128 half = static_cast<unsigned __int128>(1) << (s - 1);
  const uint64_t millionths = quotient + uint64_t{rest + (quotient & 1) > half};
  return PutMillionths(millionths, (bits >> 63) != 0, at);
}

// A line feed where `endsLine`, else a space.
inline char* PutSeparator(bool endsLine, char* at) {
  *at = endsLine ? '\n' : ' ';
  return at + 1;
}

}  // namespace meshvane::number_parts
