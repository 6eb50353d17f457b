#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "meshvane/io/number_format.h"
#include "tests/support/hardware_switch.h"
#include "tests/support/text_compare.h"

namespace meshvane {
namespace {

std::string Printf(double v) {
  char text[kMaxFixedText + 8];
  int n = std::snprintf(text, sizeof text, "%f", v);
  return std::string(text, size_t(n));
}

// What a line of `values` must read: printf's texts, spaces, a line feed.
std::string PrintfLine(const double* values, size_t count) {
  std::string line;
  for (size_t i = 0; i < count; ++i) line += Printf(values[i]) + (i + 1 < count ? " " : "\n");
  return line;
}

std::string Single(double v) {
  char text[kMaxFixedText];
  return std::string(text, FormatFixed6(v, text));
}

const double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::numeric_limits<double>::quiet_NaN();

// The values where an exact "%f" is easy to get wrong.
std::vector<double> HardValues() {
  std::vector<double> v = {
      0.0, -0.0, 1.0, -1.0, 100.1f, -0.0000004, -0.0000005, 0.0000004, 99.9999995, -99.9999995,
      9.9999995, 0.9999995, 999999.9999995, 99999999.9999995, 123456789.5, 2.5e-7, 0.5,
      std::nextafter(0.0000005, 0.0), std::nextafter(0.0000005, 1.0), 0.7071067811865475,
      -0.9899494936611666, 2147483648.0, 4294967295.9999995, 0x1p32, std::nextafter(0x1p32, 0.0),
      4294967296.5, 1e15 + 0.3, 4503599627370495.5, 1e22, 1e23,
      // At and beyond 2^43, where the fast rounding hands over.
      0x1p43, -0x1p43, std::nextafter(0x1p43, 0.0), std::nextafter(0x1p43, 0.0) - 0.25, 0x1p43 + 0.5,
      0x1p44 + 1.0, 0x1p53, 0x1p63, 0x1p64,
      // Subnormals and the extremes.
      std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(), 0x1p-1050,
      DBL_MIN, std::nextafter(DBL_MIN, 0.0), DBL_MAX, -DBL_MAX, double(FLT_MAX), -double(FLT_MAX),
      double(FLT_MIN), double(std::numeric_limits<float>::denorm_min()),
      kInf, -kInf, kNan, -kNan,
  };
  // Near-ties: k / (2 * 10^6) for odd k lies just above or below the
  // halfway point, whichever its binary value says.
  for (int k = 1; k < 4000; k += 2) {
    v.push_back(k / 2e6);
    v.push_back(-k / 2e6);
    v.push_back(k / 2e6 + 1000.0);
  }
  // Exact ties at the seventh decimal: odd multiples of 2^-7 round to even.
  for (int j = 1; j < 2000; j += 2) {
    v.push_back(j / 128.0);
    v.push_back(-j / 128.0);
    v.push_back(j / 128.0 + 1e6);
    v.push_back(double(j) * 0x1p-20);
  }
  return v;
}

enum class Path { kPortable, kAvx2 };

class FormatFixed6LineTest : public testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    if (GetParam() == Path::kAvx2 && (!HaveAvx2Formatter() || testing_support::ActsWithoutHardware())) GTEST_SKIP() << "no AVX2 on this processor";
  }

  std::string Lines(const double* values, size_t lines, size_t perLine) {
    std::vector<char> text(lines * perLine * kMaxFixedText);
    const size_t n = GetParam() == Path::kAvx2 ? FormatFixed6LinesAvx2(values, lines, perLine, text.data())
                                               : FormatFixed6LinesPortable(values, lines, perLine, text.data());
    return std::string(text.data(), n);
  }

  static std::string PrintfLines(const double* values, size_t lines, size_t perLine) {
    std::string text;
    for (size_t line = 0; line < lines; ++line) text += PrintfLine(values + line * perLine, perLine);
    return text;
  }

  // Every value alone, and all of them in lines of one to six, so the
  // four-lane path meets every tail, one line at a time and three at a time,
  // so its groups of four also straddle the line ends.
  void ExpectPrintf(const std::vector<double>& values) {
    for (double v : values) ASSERT_EQ(Lines(&v, 1, 1), Printf(v) + "\n") << std::hexfloat << v;
    for (size_t lines : {size_t{1}, size_t{3}}) {
      for (size_t width = 1; width <= 6; ++width) {
        for (size_t i = 0; i + lines * width <= values.size(); i += lines * width) {
          ASSERT_EQ(Lines(&values[i], lines, width), PrintfLines(&values[i], lines, width))
              << std::hexfloat << values[i] << ", lines of " << width;
        }
      }
    }
  }
};

TEST_P(FormatFixed6LineTest, HardValuesMatchPrintf) { ExpectPrintf(HardValues()); }

// Every bit pattern is fair game in a data file: a sample spread over all
// 2^32 floats (the positions), random doubles (any bits, the normals' range,
// and near the rounding boundaries of the sixth decimal).
TEST_P(FormatFixed6LineTest, SampledFloatsAndRandomDoublesMatchPrintf) {
  std::mt19937_64 rng(7);
  std::vector<double> values;
  constexpr uint32_t kFloats = 1 << 17;
  for (uint32_t i = 0; i < kFloats; ++i) {
    const uint32_t pattern = i * (uint32_t{1} << 15) + uint32_t(rng() & 0x7FFF);
    values.push_back(double(std::bit_cast<float>(pattern)));
  }
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int i = 0; i < 40000; ++i) {
    values.push_back(std::bit_cast<double>(rng()));
    values.push_back(unit(rng));
    values.push_back((double(int64_t(rng() % 20000001) - 10000000) + 0.5) * 1e-6);
  }
  std::shuffle(values.begin(), values.end(), rng);
  // Two vertex lines at a time, as the data file's writer takes them.
  for (size_t i = 0; i + 12 <= values.size(); i += 12) {
    ASSERT_EQ(Lines(&values[i], 2, 6), PrintfLines(&values[i], 2, 6)) << std::hexfloat << values[i];
  }
}

// Every millionth below ten, positive and negative, in vertex lines: the
// range whose digits the AVX2 path takes from reciprocals, each of which
// holds only below some bound. Ten itself follows, in a group with small
// ones, and then the millionths from 0 again. The texts come from integer
// arithmetic.
TEST_P(FormatFixed6LineTest, EveryMillionthBelowTenMatchesItsDigits) {
  constexpr uint32_t kBelowTen = 10000000;
  constexpr size_t kBatch = 6 * 2000;
  std::vector<double> values(kBatch);
  std::vector<char> text(kBatch * kMaxFixedText);
  std::string want;
  for (uint32_t first = 0; first < kBelowTen; first += kBatch) {
    const size_t n = kBatch;
    want.clear();
    for (size_t i = 0; i < n; ++i) {
      const uint32_t count = first + uint32_t(i);
      const uint32_t m = count <= kBelowTen ? count : count - kBelowTen - 1;
      // Every seventh one negative, so each lane meets both signs.
      const bool negative = m % 7 == 3;
      values[i] = (negative ? -double(m) : double(m)) / 1e6;
      char digits[16];
      std::snprintf(digits, sizeof digits, "%s%u.%06u", negative ? "-" : "", m / 1000000, m % 1000000);
      want += digits;
      want += i % 6 == 5 ? '\n' : ' ';
    }
    const size_t got = GetParam() == Path::kAvx2 ? FormatFixed6LinesAvx2(values.data(), n / 6, 6, text.data())
                                                 : FormatFixed6LinesPortable(values.data(), n / 6, 6, text.data());
    ASSERT_EQ(std::string(text.data(), got), want) << "from " << first;
  }
}

// Magnitudes from ten to a thousand, the most positions of real models,
// which the AVX2 path writes with a table of whole parts: every whole part
// with the decimals that matter, two million samples, and a thousand itself,
// each in a group with small values beside it. The texts come from integer
// arithmetic.
TEST_P(FormatFixed6LineTest, WholePartsBelowAThousandMatchTheirDigits) {
  std::mt19937_64 rng(1000);
  std::vector<uint64_t> millionths;
  for (uint64_t whole = 0; whole <= 1000; ++whole) {
    for (const uint64_t decimals : {0u, 1u, 9u, 10u, 99999u, 100000u, 499999u, 500001u, 999999u}) {
      millionths.push_back(whole * 1000000 + decimals);
    }
  }
  for (int i = 0; i < 2000000; ++i) millionths.push_back(rng() % 1000000000);
  millionths.push_back(1000000000);
  millionths.push_back(999999999);
  std::vector<double> values;
  std::string want;
  for (size_t i = 0; i < millionths.size(); ++i) {
    const uint64_t m = millionths[i];
    const bool negative = rng() % 3 == 0;
    // A small value first, so the groups of four mix magnitudes.
    values.push_back(0.25);
    values.push_back((negative ? -double(m) : double(m)) / 1e6);
    char digits[32];
    std::snprintf(digits, sizeof digits, "0.250000 %s%llu.%06llu", negative ? "-" : "",
                  static_cast<unsigned long long>(m / 1000000), static_cast<unsigned long long>(m % 1000000));
    want += digits;
    want += values.size() % 6 == 0 ? '\n' : ' ';
  }
  while (values.size() % 6 != 0) {
    values.push_back(1.0);
    want += values.size() % 6 == 0 ? "1.000000\n" : "1.000000 ";
  }
  std::vector<char> text(values.size() * kMaxFixedText);
  const size_t lines = values.size() / 6;
  const size_t got = GetParam() == Path::kAvx2 ? FormatFixed6LinesAvx2(values.data(), lines, 6, text.data())
                                               : FormatFixed6LinesPortable(values.data(), lines, 6, text.data());
  EXPECT_TRUE(testing_support::SameText(std::string(text.data(), got), want));
}

INSTANTIATE_TEST_SUITE_P(Paths, FormatFixed6LineTest, testing::Values(Path::kPortable, Path::kAvx2),
                         [](const testing::TestParamInfo<Path>& param) {
                           return param.param == Path::kAvx2 ? "Avx2" : "Portable";
                         });

TEST(FormatFixed6, SingleValuesMatchPrintf) {
  for (double v : HardValues()) ASSERT_EQ(Single(v), Printf(v)) << std::hexfloat << v;
  EXPECT_EQ(Single(double(std::bit_cast<float>(0x42C83333u))), "100.099998");
  EXPECT_EQ(Single(double(std::bit_cast<float>(0x80000000u))), "-0.000000");
  EXPECT_EQ(Single(double(FLT_MAX)).find('.'), 39u);  // 39 integer digits
  EXPECT_EQ(Single(-0.0000004), "-0.000000");
  EXPECT_EQ(Single(99.9999995), "100.000000");  // just above the tie in binary
}

TEST(FormatFixed6, LineFormatterMatchesTheChosenPath) {
  const double values[6] = {1.5, -0.0, 1e300, kNan, 0.0000005, 12345.678};
  char text[6 * kMaxFixedText];
  EXPECT_EQ(std::string(text, FormatFixed6Lines(values, 1, 6, text)), PrintfLine(values, 6));
}

}  // namespace
}  // namespace meshvane
