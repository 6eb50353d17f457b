/*
 * Runs a batch of numbered jobs on lazily started threads and the calling thread together. Run
 * publishes the batch under the mutex and wakes the workers; caller and workers then claim indices
 * from one atomic word, and whoever ends the last job signals the caller, which polls briefly
 * before it sleeps. One set of fields describes the batch, so calls to Run must not overlap.
 */
#include "platform/cores/task_pool.h"

#include <sched.h>
#include <signal.h>
#include <time.h>

namespace platform {

size_t TaskPool::CoresAvailable() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
  const int count = CPU_COUNT(&cores);
  return count < 1 ? 1 : static_cast<size_t>(count);
}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (const pthread_t thread : threads_) pthread_join(thread, nullptr);
}

void* TaskPool::Body(void* pool) {
  static_cast<TaskPool*>(pool)->Serve();
  return nullptr;
}

void TaskPool::StartThreads() {
  started_ = true;
  // Every signal stays with the caller's thread, whose handlers clean up.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  threads_.reserve(width_ - 1);
  for (size_t i = 1; i < width_; ++i) {
    pthread_t thread;
    if (start_(&thread, nullptr, Body, this) != 0) break;
    threads_.push_back(thread);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

namespace {

long NanosecondsSince(const timespec& start) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - start.tv_sec) * 1'000'000'000L + (now.tv_nsec - start.tv_nsec);
}

}  // namespace

template <typename Done>
bool TaskPool::WaitAwake(Done done) {
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (unsigned turn = 1;; ++turn) {
    if (done()) return true;
    if (turn % 64 == 0 && NanosecondsSince(start) > kAwakeNanoseconds) return false;
    sched_yield();
  }
}

uint64_t TaskPool::NextRun(uint64_t seen) {
  std::unique_lock lock(mutex_);
  // Comparing run numbers lets a thread that missed a wake-up, or several whole runs, go straight
  // to the latest one. Numbers start at 1, which leaves 0 free to mean stop.
  wake_.wait(lock, [&] { return run_ != seen || stopping_; });
  return stopping_ ? 0 : run_;
}

void TaskPool::Serve() {
  uint64_t seen = 0;
  while (const uint64_t run = NextRun(seen)) {
    seen = run;
    Work(run);
  }
}

void TaskPool::Work(uint64_t run) {
  Job job;
  void* context;
  size_t jobs;
  {
    std::lock_guard lock(mutex_);
    if (run_ != run) return;  // woke after its run ended
    job = job_;
    context = context_;
    jobs = jobs_;
  }
  uint64_t claim = claim_.load(std::memory_order_relaxed);
  for (;;) {
    // With run 3 and two jobs, the low half goes 0, 1, 2 and claiming ends at 2; a high half other
    // than 3 means another run has begun.
    if (claim >> kRunShift != (run & 0xFFFFFFFFu) || (claim & 0xFFFFFFFFu) >= jobs) return;
    if (!claim_.compare_exchange_weak(claim, claim + 1, std::memory_order_relaxed)) continue;
    job(context, static_cast<size_t>(claim & 0xFFFFFFFFu));
    // Just one thread brings the count to the total. The release here pairs with the caller's
    // acquire, so the jobs' writes are visible once it sees the full count.
    if (finished_.fetch_add(1, std::memory_order_acq_rel) + 1 == jobs) {
      std::lock_guard lock(mutex_);  // the caller may be about to sleep
      done_.notify_all();
    }
    claim = claim_.load(std::memory_order_relaxed);
  }
}

void TaskPool::Run(size_t n, Job job, void* context) {
  if (n > 1 && !started_) StartThreads();
  // A job index has to fit the low 32 bits of the claim word, so a larger run stays on the caller.
  if (n < 2 || threads_.empty() || n > 0xFFFFFFFFu) {
    for (size_t i = 0; i < n; ++i) job(context, i);
    return;
  }
  uint64_t run;
  {
    std::lock_guard lock(mutex_);
    run = ++run_;
    job_ = job;
    context_ = context;
    jobs_ = n;
    finished_.store(0, std::memory_order_relaxed);
    claim_.store((run & 0xFFFFFFFFu) << kRunShift, std::memory_order_relaxed);
  }
  wake_.notify_all();
  Work(run);
  const auto finished = [&] { return finished_.load(std::memory_order_acquire) == n; };
  if (WaitAwake(finished)) return;
  std::unique_lock lock(mutex_);
  done_.wait(lock, finished);
}

}  // namespace platform
