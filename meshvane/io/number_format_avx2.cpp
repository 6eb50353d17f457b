// The AVX2 path of the line formatter, and the test for it: the only
// processor-specific code of the conversion, so its conditions stay here.
// Four numbers at a time made the large bench inputs 5-14 % faster than the
// portable path alone (bench/conversion_bench.sh); the vertex lines are most
// of their data file.
#include "meshvane/io/number_format.h"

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

}  // namespace meshvane
