// The conversion's jobs (seam.h's TaskRunner) on every core this process may
// run on: as many threads as sched_getaffinity gives it cores, the caller's
// among them. The threads start with the first Run() of more than one job,
// so a conversion that splits nothing starts none, and they wait between
// runs. Jobs are claimed one at a time, so a thread the machine slows does
// not hold a run up while others are idle. A thread that cannot be started
// leaves its work to the others; with none, the caller runs every job.
// Without it the 117 MB "twenty" input took <fill> on three cores.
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

  // A run's number in the high half and its next job in the low, so a
  // thread that wakes late cannot claim a job of a later run.
  static constexpr unsigned kRunShift = 32;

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
