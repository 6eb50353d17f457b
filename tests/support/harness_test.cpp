// The brakes of the test harness: a failed comparison of large texts says
// where they differ in a few lines, and a runaway conversion ends its test.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/convert.h"
#include "tests/support/text_compare.h"

namespace {

using namespace testing_support;

TEST(Harness, LargeTextsDifferInAShortMessage) {
  std::string want;
  for (int i = 0; i < 100000; ++i) want += std::to_string(i) + " 0.000000 1.000000 0.500000\n";
  std::string got = want;
  const size_t at = want.find("\n73456 ") + 1;
  got[at + 6] = '9';  // "73456 9.000000 ..."
  const auto result = SameText(got, want);
  ASSERT_FALSE(result);
  const std::string message = result.message();
  EXPECT_LT(message.size(), 400u);
  EXPECT_NE(message.find("line 73457:"), std::string::npos) << message;
  EXPECT_NE(message.find("got      \"73456 9.000000 1.000000 0.500000\""), std::string::npos) << message;
  EXPECT_NE(message.find("expected \"73456 0.000000 1.000000 0.500000\""), std::string::npos) << message;

  const auto shorter = SameText(want.substr(0, want.size() - 1), want);
  ASSERT_FALSE(shorter);
  EXPECT_NE(std::string(shorter.message()).find("<no line feed>"), std::string::npos) << shorter.message();
  EXPECT_TRUE(SameText(want, want));
}

TEST(HarnessDeathTest, RunawayIsStoppedByTheBudget) {
  // Memory that keeps growing, as a data file written by a walk that never
  // ends: the first check after the growth limit ends the process. Without
  // the brake the loop stops by itself at 1 GiB, with status 0.
  EXPECT_EXIT(
      {
        budget::Guard guard(42);
        std::vector<std::vector<char>> blocks;
        for (int i = 0; i < 256; ++i) {
          blocks.emplace_back(1 << 22);
          std::memset(blocks.back().data(), 1, blocks.back().size());
        }
        _exit(0);
      },
      ::testing::ExitedWithCode(124), "conversion of a 42-byte input used more than");
}

}  // namespace
