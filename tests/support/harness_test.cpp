// The brakes of the test harness: a failed comparison of large texts says
// where they differ in a few lines, a runaway conversion ends its test, and
// the waits for children end by the clock and signal only those children.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "tests/support/convert.h"
#include "tests/support/descendants.h"
#include "tests/support/run_program.h"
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

// A pid that was never a started child (fork's -1, or 0) is not waited for
// nor signalled: kill(-1) would reach every process of the user. A child
// that outlives the wait is killed and reaped; one that stops is seen.
TEST(Harness, WaitsEndByTheClockAndSignalOnlyTheirChild) {
  EXPECT_EQ(WaitStatus(-1, 1), kNotStarted);
  EXPECT_EQ(WaitStatus(0, 1), kNotStarted);
  EXPECT_FALSE(WaitUntilStopped(-1, 1));

  const pid_t sleeper = fork();
  if (sleeper == 0) {
    pause();
    _exit(0);
  }
  ASSERT_GT(sleeper, 0);
  EXPECT_EQ(WaitStatus(sleeper, 1), kTimedOut);
  errno = 0;
  EXPECT_EQ(kill(sleeper, 0), -1);  // reaped: the pid is free
  EXPECT_EQ(errno, ESRCH);

  const pid_t stopper = fork();
  if (stopper == 0) {
    raise(SIGSTOP);
    _exit(3);
  }
  ASSERT_TRUE(WaitUntilStopped(stopper, 30));
  kill(stopper, SIGCONT);
  EXPECT_EQ(WaitStatus(stopper, 30), 3);

  // Children still running when the reap's time is up are killed: -1.
  const pid_t lingering = fork();
  if (lingering == 0) {
    pause();
    _exit(0);
  }
  ASSERT_GT(lingering, 0);
  EXPECT_EQ(ReapLeftProcesses(1), -1);
  EXPECT_EQ(WaitAnyChild(0), -1);  // none left
}

}  // namespace
