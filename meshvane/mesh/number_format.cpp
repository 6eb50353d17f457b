#include "meshvane/mesh/number_format.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MESHVANE_X86 1
#endif

namespace meshvane {
namespace {

constexpr uint64_t kMillion = 1000000;
// "00" to "99", so that a pair of digits is one load: a chain of
// multiplications per digit costs more than the lookups.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline void PutPair(uint32_t pair, char* at) { std::memcpy(at, kDigitPairs + 2 * pair, 2); }

// "000" to "999", each padded to four bytes: the six decimals are two loads
// and two stores after one split, a shorter chain than three pairs.
struct DigitTriples {
  char texts[4 * 1000];
};
constexpr DigitTriples MakeDigitTriples() {
  DigitTriples triples{};
  for (int i = 0; i < 1000; ++i) {
    triples.texts[4 * i] = static_cast<char>('0' + i / 100);
    triples.texts[4 * i + 1] = static_cast<char>('0' + i / 10 % 10);
    triples.texts[4 * i + 2] = static_cast<char>('0' + i % 10);
  }
  return triples;
}
constexpr DigitTriples kDigitTriples = MakeDigitTriples();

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

// Magnitudes from 2^43 on, infinities and NaNs. to_chars is exact too, and
// its texts for infinities and NaNs ("inf", "-nan", ...) are printf's; it
// never consults the locale.
char* PutRare(double value, char* at) {
  return std::to_chars(at, at + kMaxFixedText, value, std::chars_format::fixed, 6).ptr;
}

// printf's "%f" is the exact decimal value of the double rounded to six
// decimals, ties to even. For |value| < 2^43 that is exact integer work:
// |value| = m * 2^-s, so |value| * 10^6 rounded is (m * 10^6) >> s, rounded
// up when the remainder, plus one for an odd quotient, exceeds half of 2^s.
// m * 10^6 < 2^73 fits in 128 bits; an s beyond 127 leaves less than 2^-54
// millionths, so clamping it to 127 still gives 0. No branch on the value.
char* PutFixed6Portable(double value, char* at) {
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

#ifdef MESHVANE_X86
// Four texts "d.dddddd" at once, for millionths below 10^7 (magnitudes below
// ten, the common case: every normal and most positions). t = m * M with
// M = ceil(2^51 / 10^6) holds m / 10^6 in fixed point with 51 fraction bits
// and an error below m < 2^24, far below the 2^51 / 10^6 that one millionth
// is there, so the whole digit and then, multiplying the fraction by ten,
// each decimal come out exactly (checked for every m below 10^7). The
// digits go into the bytes of each lane and become text with one addition.
__attribute__((target("avx2,fma"))) char* PutFourBelowTen(__m256i millionths, int negative, int lineEnds, size_t n,
                                                           char* at) {
  const __m256i fraction = _mm256_set1_epi64x((int64_t{1} << 51) - 1);
  __m256i fixed = _mm256_mul_epu32(millionths, _mm256_set1_epi64x(2251799814));
  __m256i text = _mm256_srli_epi64(fixed, 51);
  fixed = _mm256_and_si256(fixed, fraction);
  for (int byte = 2; byte < 8; ++byte) {
    fixed = _mm256_add_epi64(_mm256_slli_epi64(fixed, 3), _mm256_slli_epi64(fixed, 1));
    text = _mm256_or_si256(text, _mm256_sllv_epi64(_mm256_srli_epi64(fixed, 51), _mm256_set1_epi64x(8 * byte)));
    fixed = _mm256_and_si256(fixed, fraction);
  }
  // '0' on every digit, '.' in byte 1.
  text = _mm256_add_epi64(text, _mm256_set1_epi64x(0x3030303030302E30));
  alignas(32) uint64_t texts[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(texts), text);
  for (size_t k = 0; k < n; ++k) {
    *at = '-';
    at += (negative >> k) & 1;
    std::memcpy(at, &texts[k], 8);
    at = PutSeparator((lineEnds >> k) & 1, at + 8);
  }
  return at;
}

// Four values at once, rounded in double arithmetic that is still exact:
// for |v| < 2^32, hi = v * 10^6 is below 2^52 and hi + lo, lo = fma(v, 10^6,
// -hi), is the exact product. Rounding hi to the nearest integer (ties to
// even) is right unless hi lies exactly halfway, where lo decides: above the
// tie rounds up, below it down, zero leaves the even choice. Halfway points
// are representable there, so a non-tie hi is at least an ulp from one and
// |lo| <= ulp/2 cannot cross it. Other lanes take the portable path.
// `n` (1 to 4) values from `lane`; bit k of `lineEnds` set where value k ends
// a line.
__attribute__((target("avx2,fma"))) char* PutFourFixed6(const double* lane, size_t n, int lineEnds, char* at) {
  const __m256d v = n == 4 ? _mm256_loadu_pd(lane)
                           : _mm256_setr_pd(lane[0], n > 1 ? lane[1] : 0.0, n > 2 ? lane[2] : 0.0, 0.0);
  const __m256d signBit = _mm256_set1_pd(-0.0);
  const __m256d magnitude = _mm256_andnot_pd(signBit, v);
  const __m256d million = _mm256_set1_pd(1e6);
  const __m256d hi = _mm256_mul_pd(magnitude, million);
  const __m256d lo = _mm256_fmsub_pd(magnitude, million, hi);
  __m256d rounded = _mm256_round_pd(hi, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  const __m256d offset = _mm256_sub_pd(hi, rounded);
  const __m256d zero = _mm256_setzero_pd();
  const __m256d up = _mm256_and_pd(_mm256_cmp_pd(offset, _mm256_set1_pd(0.5), _CMP_EQ_OQ),
                                   _mm256_cmp_pd(lo, zero, _CMP_GT_OQ));
  const __m256d down = _mm256_and_pd(_mm256_cmp_pd(offset, _mm256_set1_pd(-0.5), _CMP_EQ_OQ),
                                     _mm256_cmp_pd(lo, zero, _CMP_LT_OQ));
  const __m256d one = _mm256_set1_pd(1.0);
  rounded = _mm256_add_pd(rounded, _mm256_and_pd(up, one));
  rounded = _mm256_sub_pd(rounded, _mm256_and_pd(down, one));
  // An integer below 2^52 plus 2^52 holds it in its low mantissa bits.
  const __m256d twoTo52 = _mm256_set1_pd(0x1p52);
  const __m256i integers = _mm256_sub_epi64(_mm256_castpd_si256(_mm256_add_pd(rounded, twoTo52)),
                                            _mm256_castpd_si256(twoTo52));
  const int fast = _mm256_movemask_pd(_mm256_cmp_pd(magnitude, _mm256_set1_pd(0x1p32), _CMP_LT_OQ));
  const int negative = _mm256_movemask_pd(v);
  const __m256i belowTen = _mm256_cmpgt_epi64(_mm256_set1_epi64x(int64_t{10} * kMillion), integers);
  if (fast == 0xF && _mm256_movemask_pd(_mm256_castsi256_pd(belowTen)) == 0xF) {
    return PutFourBelowTen(integers, negative, lineEnds, n, at);
  }
  alignas(32) uint64_t millionths[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(millionths), integers);
  for (size_t k = 0; k < n; ++k) {
    if ((fast >> k) & 1) {
      at = PutMillionths(millionths[k], ((negative >> k) & 1) != 0, at);
    } else {
      at = PutFixed6Portable(lane[k], at);
    }
    at = PutSeparator((lineEnds >> k) & 1, at);
  }
  return at;
}
#endif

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
      at = PutSeparator(i + 1 == perLine, at);
    }
  }
  return static_cast<size_t>(at - out);
}

bool HaveAvx2Formatter() {
#ifdef MESHVANE_X86
  __builtin_cpu_init();  // may run before the constructors that do it
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
  return false;
#endif
}

size_t FormatFixed6LinesAvx2(const double* values, size_t lines, size_t perLine, char* out) {
#ifdef MESHVANE_X86
  // Groups of four run across line ends, so a line of six takes one and a
  // half groups, not two.
  char* at = out;
  const size_t count = lines * perLine;
  size_t column = 0;
  for (size_t first = 0; first < count; first += 4) {
    const size_t n = count - first < 4 ? count - first : 4;
    int lineEnds = 0;
    for (size_t k = 0; k < n; ++k) {
      if (++column == perLine) {
        lineEnds |= 1 << k;
        column = 0;
      }
    }
    at = PutFourFixed6(values + first, n, lineEnds, at);
  }
  return static_cast<size_t>(at - out);
#else
  return FormatFixed6LinesPortable(values, lines, perLine, out);
#endif
}

size_t FormatFixed6Lines(const double* values, size_t lines, size_t perLine, char* out) {
  return chosenLineFormatter(values, lines, perLine, out);
}

}  // namespace meshvane
