// The correctly rounded square root of a positive number, the one the
// normals take their lengths with: what std::sqrt gives, as the processor's
// one instruction. std::sqrt keeps a call into libm for the errno of a
// negative argument, and loading libm cost an empty run about 0.07 ms;
// -fno-math-errno would drop that call too, but with it GCC 12 took the
// normals' loops for functions without effects and dropped them.
#pragma once

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace meshvane {

inline double SquareRoot(double positive) {
#if defined(__SSE2__)
  return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(positive)));
#else
  return std::sqrt(positive);
#endif
}

}  // namespace meshvane
