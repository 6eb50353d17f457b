// The pool of threads the conversion's jobs run on (platform/cores/task_pool.h):
// every job of every run exactly once, its writes seen by the caller when
// Run() returns, however many threads could be started, and as many jobs at
// once as the cores the process may use.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cerrno>
#include <vector>

#include "platform/cores/task_pool.h"

namespace {

struct Tally {
  std::vector<std::atomic<int>> runs;  // how often each job ran
  std::vector<size_t> written;         // plain writes, read after Run()
  explicit Tally(size_t most) : runs(most), written(most) {}
};

void CountJob(void* context, size_t i) {
  auto& tally = *static_cast<Tally*>(context);
  tally.runs[i].fetch_add(1, std::memory_order_relaxed);
  tally.written[i] = i * 7 + 1;
}

// Many runs of every size back to back: a thread that wakes late for one
// run must not claim a job of the next.
void ExpectEveryJobOnce(platform::TaskPool& pool) {
  constexpr size_t kMost = 40;
  for (size_t round = 0; round < 400; ++round) {
    const size_t n = round % (kMost + 1);
    Tally tally(kMost);
    pool.Run(n, CountJob, &tally);
    for (size_t i = 0; i < kMost; ++i) {
      ASSERT_EQ(tally.runs[i].load(), i < n ? 1 : 0) << "job " << i << " of " << n << ", round " << round;
      ASSERT_EQ(tally.written[i], i < n ? i * 7 + 1 : 0) << "job " << i << " of " << n << ", round " << round;
    }
  }
}

std::atomic<int> startsLeft{0};

int StartSome(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*), void* argument) {
  if (startsLeft.fetch_sub(1) <= 0) return EAGAIN;
  return pthread_create(thread, attributes, body, argument);
}

TEST(TaskPool, EveryJobRunsOnceAndItsWritesAreSeen) {
  platform::TaskPool pool(4);
  ExpectEveryJobOnce(pool);
  EXPECT_EQ(pool.ThreadsStarted(), 3u);
}

// Jobs long enough that the other threads surely take some: Run() returns
// only once the last of them has ended, wherever it ran.
void SlowJob(void* context, size_t i) {
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  static_cast<std::atomic<int>*>(context)[i].store(1, std::memory_order_relaxed);
}

TEST(TaskPool, RunReturnsOnlyOnceEveryJobHasEnded) {
  platform::TaskPool pool(4);
  for (int round = 0; round < 5; ++round) {
    std::atomic<int> ended[12] = {};
    pool.Run(12, SlowJob, ended);
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(ended[i].load(std::memory_order_relaxed), 1) << "job " << i;
  }
}

TEST(TaskPool, ThreadsThatCannotStartLeaveTheirJobsToTheOthers) {
  for (const int starts : {0, 1}) {
    SCOPED_TRACE(testing::Message() << starts << " threads could start");
    startsLeft = starts;
    platform::TaskPool pool(4, StartSome);
    ExpectEveryJobOnce(pool);
    EXPECT_EQ(pool.ThreadsStarted(), size_t(starts));
  }
}

TEST(TaskPool, NoThreadStartsForASingleJob) {
  platform::TaskPool pool(4);
  Tally tally(1);
  pool.Run(1, CountJob, &tally);
  pool.Run(0, CountJob, &tally);
  EXPECT_EQ(tally.runs[0].load(), 1);
  EXPECT_EQ(pool.ThreadsStarted(), 0u);
}

TEST(TaskPool, IsAsWideAsTheCoresTheProcessMayUse) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  size_t first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const size_t narrowed = platform::TaskPool::CoresAvailable();
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(narrowed, 1u);
  EXPECT_EQ(platform::TaskPool::CoresAvailable(), static_cast<size_t>(CPU_COUNT(&before)));
  EXPECT_EQ(platform::TaskPool().Width(), static_cast<size_t>(CPU_COUNT(&before)));
}

}  // namespace
