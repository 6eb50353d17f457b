// The AVX2 path of the line formatter, and the test for it: the only
// processor-specific code of the conversion, so its conditions stay here.
// Four numbers at a time made the large bench inputs 5-14 % faster than the
// portable path alone (bench/conversion_bench.sh); the vertex lines are most
// of their data file. The common case (four values below ten, none halfway
// between two millionths) runs in one inlined stretch, with its digits from
// reciprocals and its texts stored straight from the registers: two vertex
// lines below ten take 27 ns instead of 53 (BM_FormatFixed6Line/avx2/10).
// Groups below a thousand (real models' positions) take the whole part from
// a table: two lines of positions within +-100 take 46 ns instead of 75
// (BM_FormatFixed6Line/avx2/100).
#include "meshvane/io/number_format.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "meshvane/io/number_format_parts.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MESHVANE_X86 1
#endif

namespace meshvane {
namespace {

using namespace number_parts;

#ifdef MESHVANE_X86
// Four texts "d.dddddd" at once, for millionths m below 10^7 (magnitudes
// below ten, the common case: every normal and most positions). The whole
// digit w = m / 10^6 and the decimals' pairs come from multiplications by
// rounded-up reciprocals, exact in these ranges (checked for every m below
// 10^7); then 10 w and the three pairs sit in the four 16-bit parts of each
// lane, and each part p becomes its two digits p / 10 and p % 10 at once:
// "w0" and three digit pairs, with '.' in place of the 0.
__attribute__((target("avx2,fma"), always_inline)) inline __m256i FourTextsBelowTen(__m256i m) {
  const __m256i whole = _mm256_srli_epi64(_mm256_mul_epu32(m, _mm256_set1_epi64x(17592187)), 44);
  const __m256i fraction = _mm256_sub_epi64(m, _mm256_mul_epu32(whole, _mm256_set1_epi64x(1000000)));
  const __m256i high = _mm256_srli_epi64(_mm256_mul_epu32(fraction, _mm256_set1_epi64x(109951163)), 40);
  const __m256i low = _mm256_sub_epi64(fraction, _mm256_mul_epu32(high, _mm256_set1_epi64x(10000)));
  const __m256i middle = _mm256_srli_epi64(_mm256_mul_epu32(low, _mm256_set1_epi64x(5243)), 19);
  const __m256i last = _mm256_sub_epi64(low, _mm256_mul_epu32(middle, _mm256_set1_epi64x(100)));
  const __m256i parts = _mm256_or_si256(
      _mm256_or_si256(_mm256_mul_epu32(whole, _mm256_set1_epi64x(10)), _mm256_slli_epi64(high, 16)),
      _mm256_or_si256(_mm256_slli_epi64(middle, 32), _mm256_slli_epi64(last, 48)));
  const __m256i tens = _mm256_mulhi_epu16(parts, _mm256_set1_epi16(6554));
  const __m256i ones = _mm256_sub_epi16(parts, _mm256_mullo_epi16(tens, _mm256_set1_epi16(10)));
  // '0' on every digit, '.' in byte 1.
  return _mm256_add_epi64(_mm256_or_si256(tens, _mm256_slli_epi16(ones, 8)),
                          _mm256_set1_epi64x(0x3030303030302E30));
}

// "d", "dd" or "ddd" of each whole part below 1000 in the low bytes, and its
// length in the highest.
struct WholeTexts {
  uint32_t texts[1000];
};
constexpr WholeTexts MakeWholeTexts() {
  WholeTexts whole{};
  for (uint32_t i = 0; i < 1000; ++i) {
    const uint32_t length = i < 10 ? 1 : i < 100 ? 2 : 3;
    uint32_t text = 0;
    uint32_t rest = i;
    for (uint32_t k = length; k-- > 0;) {
      text |= ('0' + rest % 10) << (8 * k);
      rest /= 10;
    }
    whole.texts[i] = text | (length << 24);
  }
  return whole;
}
constexpr WholeTexts kWholeTexts = MakeWholeTexts();

// Four values whose millionths m are below 10^9 (magnitudes below a
// thousand, most positions of real models): the decimals as in
// FourTextsBelowTen() of m % 10^6, whose text "0.dddddd" shifted by a byte is
// ".dddddd"; the whole part m / 10^6 (a rounded-up reciprocal, exact below
// 7 * 10^9) from a table, one lane at a time.
__attribute__((target("avx2,fma"), always_inline)) inline char* PutFourBelowThousand(__m256i m, int negative,
                                                                                     int lineEnds, size_t n, char* at) {
  const __m256i whole = _mm256_srli_epi64(_mm256_mul_epu32(m, _mm256_set1_epi64x(1125899907)), 50);
  const __m256i fraction = _mm256_sub_epi64(m, _mm256_mul_epu32(whole, _mm256_set1_epi64x(1000000)));
  const __m256i decimals = _mm256_srli_epi64(FourTextsBelowTen(fraction), 8);
  alignas(32) uint64_t wholes[4];
  alignas(32) uint64_t texts[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(wholes), whole);
  _mm256_store_si256(reinterpret_cast<__m256i*>(texts), decimals);
  for (size_t k = 0; k < n; ++k) {
    *at = '-';
    at += (negative >> k) & 1;
    // The length byte lands where the decimals go next.
    const uint32_t text = kWholeTexts.texts[wholes[k]];
    std::memcpy(at, &text, 4);
    at += text >> 24;
    std::memcpy(at, &texts[k], 8);
    at = PutSeparator((lineEnds >> k) & 1, at + 7);
  }
  return at;
}

// The integers below 2^52 that `rounded` holds: plus 2^52, an integer sits
// in the low mantissa bits.
__attribute__((target("avx2,fma"), always_inline)) inline __m256i IntegersOf(__m256d rounded) {
  const __m256d twoTo52 = _mm256_set1_pd(0x1p52);
  return _mm256_sub_epi64(_mm256_castpd_si256(_mm256_add_pd(rounded, twoTo52)), _mm256_castpd_si256(twoTo52));
}

// hi = |v| * 10^6 rounded to the nearest integer, which is right where hi
// is not halfway between two (see RoundToMillionths below) and below 2^52.
struct Nearest {
  __m256d hi;
  __m256d rounded;
  __m256d notHalfway;  // all ones in a lane that is not halfway
};
__attribute__((target("avx2,fma"), always_inline)) inline Nearest NearestMillionths(__m256d magnitude) {
  const __m256d hi = _mm256_mul_pd(magnitude, _mm256_set1_pd(1e6));
  const __m256d rounded = _mm256_round_pd(hi, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  const __m256d offset = _mm256_andnot_pd(_mm256_set1_pd(-0.0), _mm256_sub_pd(hi, rounded));
  return {hi, rounded, _mm256_cmp_pd(offset, _mm256_set1_pd(0.5), _CMP_NEQ_OQ)};
}

// Whether every lane is below `bound` (so its millionths are too, rounded)
// and none halfway.
__attribute__((target("avx2,fma"), always_inline)) inline bool AllBelow(const Nearest& nearest, double bound) {
  const __m256d below = _mm256_cmp_pd(nearest.hi, _mm256_set1_pd(bound), _CMP_LT_OQ);
  return _mm256_movemask_pd(_mm256_and_pd(below, nearest.notHalfway)) == 0xF;
}

// Four values at once, rounded in double arithmetic that is still exact:
// for |v| < 2^32, hi = v * 10^6 is below 2^52 and hi + lo, lo = fma(v, 10^6,
// -hi), is the exact product. Rounding hi to the nearest integer (ties to
// even) is right unless hi lies exactly halfway, where lo decides: above the
// tie rounds up, below it down, zero leaves the even choice. Halfway points
// are representable there, so a non-tie hi is at least an ulp from one and
// |lo| <= ulp/2 cannot cross it.
struct Rounded {
  __m256i millionths;  // each lane's |v| * 10^6, rounded
  int fast;            // bit k set where |v_k| < 2^32, so lane k is right
};
__attribute__((target("avx2,fma"), always_inline)) inline Rounded RoundToMillionths(__m256d magnitude) {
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
  return {IntegersOf(rounded), _mm256_movemask_pd(_mm256_cmp_pd(magnitude, _mm256_set1_pd(0x1p32), _CMP_LT_OQ))};
}

// The `n` values of a group that no shorter way takes: each lane by itself,
// the portable way where the lane's magnitude is 2^32 or more.
__attribute__((target("avx2,fma"), noinline)) char* PutFourOneByOne(const double* lane, size_t n, int lineEnds,
                                                                     Rounded rounded, char* at) {
  alignas(32) uint64_t millionths[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(millionths), rounded.millionths);
  for (size_t k = 0; k < n; ++k) {
    if ((rounded.fast >> k) & 1) {
      at = PutMillionths(millionths[k], std::signbit(lane[k]), at);
    } else {
      at = PutFixed6Portable(lane[k], at);
    }
    at = PutSeparator((lineEnds >> k) & 1, at);
  }
  return at;
}

// A group that is not all below ten (recomputed here, off the common path):
// below a thousand and none halfway, or else each lane by itself.
__attribute__((target("avx2,fma"), noinline)) char* PutFourAnyFixed6(const double* lane, size_t n, int lineEnds,
                                                                      __m256d v, char* at) {
  const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), v);
  const Nearest nearest = NearestMillionths(magnitude);
  if (AllBelow(nearest, 999999999.5)) {
    return PutFourBelowThousand(IntegersOf(nearest.rounded), _mm256_movemask_pd(v), lineEnds, n, at);
  }
  return PutFourOneByOne(lane, n, lineEnds, RoundToMillionths(magnitude), at);
}

// Lane k's text at `at`, after a '-' where the value is negative, then its
// separator.
__attribute__((target("avx2,fma"), always_inline)) inline char* PutLaneText(__m128i texts, bool second,
                                                                             bool negative, bool endsLine, char* at) {
  *at = '-';
  at += negative;
  // An unaligned 8-byte store of the lane (the intrinsics that store the high
  // lane directly are typed stores of a double, which must be aligned).
  _mm_storel_epi64(reinterpret_cast<__m128i*>(at), second ? _mm_unpackhi_epi64(texts, texts) : texts);
  return PutSeparator(endsLine, at + 8);
}

// `n` (1 to 4) values from `lane`; bit k of `lineEnds` set where value k ends
// a line.
__attribute__((target("avx2,fma"), always_inline)) inline char* PutFourFixed6(const double* lane, size_t n,
                                                                               int lineEnds, char* at) {
  const __m256d v = n == 4 ? _mm256_loadu_pd(lane)
                           : _mm256_setr_pd(lane[0], n > 1 ? lane[1] : 0.0, n > 2 ? lane[2] : 0.0, 0.0);
  // The common case first: every hi below 10^7 - 1/2, so the millionths are
  // below 10^7.
  const Nearest nearest = NearestMillionths(_mm256_andnot_pd(_mm256_set1_pd(-0.0), v));
  if (!AllBelow(nearest, 9999999.5)) return PutFourAnyFixed6(lane, n, lineEnds, v, at);
  const __m256i millionths = IntegersOf(nearest.rounded);
  const int negative = _mm256_movemask_pd(v);
  const __m256i texts = FourTextsBelowTen(millionths);
  const __m128i low = _mm256_castsi256_si128(texts);
  at = PutLaneText(low, false, negative & 1, lineEnds & 1, at);
  if (n == 1) return at;
  at = PutLaneText(low, true, negative & 2, lineEnds & 2, at);
  if (n == 2) return at;
  const __m128i high = _mm256_extracti128_si256(texts, 1);
  at = PutLaneText(high, false, negative & 4, lineEnds & 4, at);
  if (n == 3) return at;
  return PutLaneText(high, true, negative & 8, lineEnds & 8, at);
}

// Groups of four run across line ends, so a line of six takes one and a
// half groups, not two.
__attribute__((target("avx2,fma"))) size_t PutLinesAvx2(const double* values, size_t lines, size_t perLine,
                                                         char* out) {
  char* at = out;
  const size_t count = lines * perLine;
  size_t first = 0;
  if (perLine == 6) {
    // Pairs of vertex lines, the data file's own: three full groups each,
    // with the line ends in place.
    for (; first + 12 <= count; first += 12) {
      at = PutFourFixed6(values + first, 4, 0, at);
      at = PutFourFixed6(values + first + 4, 4, 0b0010, at);
      at = PutFourFixed6(values + first + 8, 4, 0b1000, at);
    }
  }
  size_t column = 0;
  for (; first < count; first += 4) {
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
}
#endif

}  // namespace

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
  return PutLinesAvx2(values, lines, perLine, out);
#else
  return FormatFixed6LinesPortable(values, lines, perLine, out);
#endif
}

}  // namespace meshvane
