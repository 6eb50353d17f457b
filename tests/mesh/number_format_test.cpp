#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "meshvane/mesh/data_file.h"
#include "meshvane/mesh/number_format.h"

namespace meshvane {
namespace {

std::string Printf(double v) {
  char text[kMaxFixedText + 8];
  int n = std::snprintf(text, sizeof text, "%f", v);
  return std::string(text, size_t(n));
}

std::string Ours(double v) {
  char text[kMaxFixedText];
  return std::string(text, FormatFixed6(v, text));
}

TEST(FormatFixed6, AdversarialValuesMatchPrintf) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double values[] = {
      0.0, -0.0, 1.0, -1.0, 100.1f, -0.0000004, -0.0000005, 0.0000005, 0.0000015, 0.0000025,
      0x1p-7,       // 0.0078125: an exact tie, rounds to even
      0.0078135, 0.5, 2.5e-7, 9.9999995, 999999.9999995, 0.9999995, 1e15 + 0.3, 4503599627370495.5,
      std::nextafter(0.0000005, 0.0), std::nextafter(0.0000005, 1.0), double(FLT_MAX), -double(FLT_MAX),
      double(FLT_MIN), double(std::numeric_limits<float>::denorm_min()), DBL_MAX, -DBL_MAX, DBL_MIN,
      std::numeric_limits<double>::denorm_min(), 0.7071067811865475, -0.9899494936611666, 123456789.123456789,
      inf, -inf, nan, -nan, 2147483648.0, 4294967296.5, 1e22, 1e23,
  };
  for (double v : values) {
    SCOPED_TRACE(Printf(v));
    EXPECT_EQ(Ours(v), Printf(v));
  }
  // Exact ties at the seventh decimal: odd multiples of 2^-7 (and their
  // negatives) round to even.
  for (int j = 1; j < 4000; j += 2) {
    for (double v : {j / 128.0, -j / 128.0, j / 128.0 + 1e6, double(j) * 0x1p-20}) {
      ASSERT_EQ(Ours(v), Printf(v)) << std::hexfloat << v;
    }
  }
  // Either side of the fast path's limit of 2^43.
  for (double v : {0x1p43, std::nextafter(0x1p43, 0.0), -0x1p43, 0x1p43 + 0.5, std::nextafter(0x1p43, 0.0) - 0.25}) {
    ASSERT_EQ(Ours(v), Printf(v)) << std::hexfloat << v;
  }
  EXPECT_EQ(Ours(double(std::bit_cast<float>(0x42C83333u))), "100.099998");
  EXPECT_EQ(Ours(double(std::bit_cast<float>(0x80000000u))), "-0.000000");
  EXPECT_EQ(Ours(double(FLT_MAX)).find('.'), 39u);  // 39 integer digits
}

// Every bit pattern is fair game in a data file: random floats (the
// positions) and random doubles (the normals), plus values near the rounding
// boundaries of the sixth decimal.
TEST(FormatFixed6, RandomFloatsAndDoublesMatchPrintf) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 2000000; ++i) {
    const float f = std::bit_cast<float>(uint32_t(rng()));
    ASSERT_EQ(Ours(double(f)), Printf(double(f))) << std::hexfloat << f;
  }
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int i = 0; i < 1000000; ++i) {
    double d = std::bit_cast<double>(rng());
    ASSERT_EQ(Ours(d), Printf(d)) << std::hexfloat << d;
    d = unit(rng);  // normals live here
    ASSERT_EQ(Ours(d), Printf(d)) << std::hexfloat << d;
    d = (double(int64_t(rng() % 20000001) - 10000000) + 0.5) * 1e-6;  // near-ties
    ASSERT_EQ(Ours(d), Printf(d)) << std::hexfloat << d;
  }
}

TEST(TextOutput, LargeOutputIsDrainedWhole) {
  std::string sink;
  TextOutput out;
  out.AttachString(&sink);
  std::string want;
  for (uint32_t i = 0; i < 100000; ++i) {
    out.PutUint(i * 37);
    out.PutChar(' ');
    out.PutFixed6(i * 0.001);
    out.PutChar('\n');
    want += std::to_string(i * 37) + ' ' + Printf(i * 0.001) + '\n';
  }
  EXPECT_TRUE(out.Finish());
  EXPECT_EQ(sink, want);
}

}  // namespace
}  // namespace meshvane
