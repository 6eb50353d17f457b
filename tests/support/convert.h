// Runs the program's conversion (meshvane::Convert, through the in-memory
// path) on a copy of `bytes` held in a buffer of exactly its size, so
// AddressSanitizer sees any read past its end. The data file of every
// accepted input is held to CheckDataFile (data_file_check.h).
//
// Each conversion has a budget: one that runs away (a walk that never ends,
// a data file that keeps growing) ends the test process at once with a
// message naming the input's size, instead of hanging until ctest's timeout
// or filling the machine's memory. The budget is far above what any test
// input needs, also under the sanitizers; it is a brake, not a measurement.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "meshvane/walk/convert.h"
#include "tests/support/data_file_check.h"
#include "tools/chunk_builder.h"

namespace testing_support {

inline constexpr long kConvertBudgetMilliseconds = 3000;  // of CPU time
inline constexpr long kConvertBudgetGrowthKb = 256L << 10;   // of peak memory

namespace budget {

inline constexpr long kTickMilliseconds = 10;
inline char message[200];
inline size_t messageLength = 0;
inline long ticksLeft = 0;
inline long peakLimitKb = 0;

inline long PeakKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

inline void Tick(int) {
  // Only async-signal-safe calls here (getrusage is a plain system call).
  if (--ticksLeft > 0 && PeakKb() < peakLimitKb) return;
  (void)!write(STDERR_FILENO, message, messageLength);
  _exit(124);
}

// Arms the budget for one conversion; disarms it when destroyed.
class Guard {
 public:
  explicit Guard(size_t inputSize) {
    const int n = std::snprintf(message, sizeof message,
                                "\nThe in-memory conversion of a %zu-byte input used more than %ld ms of CPU time or "
                                "%ld MB more memory: a walk that does not end?\n",
                                inputSize, kConvertBudgetMilliseconds, kConvertBudgetGrowthKb >> 10);
    messageLength = n > 0 ? size_t(n) : 0;
    ticksLeft = kConvertBudgetMilliseconds / kTickMilliseconds;
    peakLimitKb = PeakKb() + kConvertBudgetGrowthKb;
    struct sigaction action {};
    action.sa_handler = Tick;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPROF, &action, &previous_);
    Set(kTickMilliseconds);
  }
  ~Guard() {
    Set(0);
    sigaction(SIGPROF, &previous_, nullptr);
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  static void Set(long milliseconds) {
    itimerval timer{};
    timer.it_value.tv_usec = milliseconds * 1000;
    timer.it_interval = timer.it_value;
    setitimer(ITIMER_PROF, &timer, nullptr);
  }
  struct sigaction previous_ {};
};

}  // namespace budget

inline meshvane::Conversion Convert(const tds::Bytes& bytes) {
  auto exact = std::make_unique<uint8_t[]>(bytes.size() ? bytes.size() : 1);
  if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
  meshvane::Conversion run;
  {
    budget::Guard guard(bytes.size());
    run = meshvane::ConvertInMemory(exact.get(), bytes.size());
  }
  if (run.result == 0) {
    EXPECT_EQ(CheckDataFile(run.data), "") << "the data file of an accepted input";
  }
  return run;
}

}  // namespace testing_support
