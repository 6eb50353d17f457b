// The conversion's jobs (seam.h's TaskRunner) on every core this process may
// run on: as many threads as sched_getaffinity gives it cores, the caller's
// among them. The threads start with the first Run() of more than one job,
// so a conversion that splits nothing starts none, and they wait between
// runs. Jobs are claimed one at a time, so a thread the machine slows does
// not hold a run up while others are idle. The caller waits awake for its
// run's last job (yielding its core to anyone who wants it): woken from
// sleep instead, six jobs of 93 us on three cores took 290 us, not 197 us.
// The pool's own threads sleep between runs: waiting awake for the next
// one, they cost the "big" bench input 45 % more CPU and 20 % more time on
// three cores. A thread that cannot be started leaves its work to the
// others; with none, the caller runs every job.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "seam/seam.h"

namespace platform {

class TaskPool : public meshvane::TaskRunner {
 public:
  // pthread_create(3), replaceable so that a test can refuse threads.
  using StartCall = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

  // `width` jobs at once, the caller's thread among them.
  explicit TaskPool(size_t width = CoresAvailable(), StartCall start = pthread_create)
      : width_(width < 1 ? 1 : width), start_(start) {}
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;
  // Ends the threads; no Run() may be under way.
  ~TaskPool() override;

  size_t Width() const override { return width_; }
  void Run(size_t n, Job job, void* context) override;

  // Whether an input of `inputBytes` is worth the threads: from 2 MiB on
  // (about 8 MB of text). Below, the disk sets the pace and the threads only
  // cost their start: with a pool for every input, the city model took
  // 4.6 ms longer than the floor instead of 2.3, the teapot 0.78 ms instead
  // of 0.62 (bench, three cores).
  static bool PaysFor(uint64_t inputBytes) { return inputBytes >= kPaysFrom; }
  // The cores this process may run on (its affinity mask), at least 1.
  static size_t CoresAvailable();
  // The threads that started, besides the caller's.
  size_t ThreadsStarted() const { return threads_.size(); }

 private:
  static void* Body(void* pool);
  void StartThreads();
  void Serve();
  // Claims and runs jobs of run `run` until none is left.
  void Work(uint64_t run);

  // Waits awake until done() (yielding the core) for a while: false when it
  // gave up, and the caller sleeps instead.
  template <typename Done>
  bool WaitAwake(Done done);
  // Waits until run `seen` is over and another began, or the pool ends;
  // returns the new run's number, 0 when the pool ends.
  uint64_t NextRun(uint64_t seen);

  // A run's number in the high half and its next job in the low, so a
  // thread that wakes late cannot claim a job of a later run.
  static constexpr unsigned kRunShift = 32;
  // How long the caller waits awake for its run's end.
  static constexpr long kAwakeNanoseconds = 200'000;
  static constexpr uint64_t kPaysFrom = uint64_t{2} << 20;

  size_t width_;
  StartCall start_;
  bool started_ = false;
  std::vector<pthread_t> threads_;

  std::mutex mutex_;
  std::condition_variable wake_;  // a run began, or the pool ends
  std::condition_variable done_;  // the run's last job ended
  uint64_t run_ = 0;              // of the latest run, under mutex_
  bool stopping_ = false;
  Job job_ = nullptr;             // the latest run's, under mutex_
  void* context_ = nullptr;
  size_t jobs_ = 0;
  std::atomic<uint64_t> claim_{0};   // run << kRunShift | next job
  std::atomic<size_t> finished_{0};  // jobs of the latest run that ended
};

}  // namespace platform
