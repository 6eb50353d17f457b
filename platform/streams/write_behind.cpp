/*
 * Passes pieces from the caller to one writer thread through a ring of slots guarded by mutex_.
 * Hand() starts the thread on first use and blocks while too many pieces are in hand; Run() writes
 * the oldest with the lock released, so more can be handed over meanwhile. Both sides wait on the
 * same condition variable, each for its own predicate.
 */
#include "platform/streams/write_behind.h"

#include <signal.h>

#include <system_error>

namespace platform {

WriteBehind::~WriteBehind() {
  if (!thread_.joinable()) return;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return inHand_ == 0; });
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool WriteBehind::StartThread() {
  // Every signal stays with the caller's thread, whose handlers clean up.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    unavailable_ = true;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return !unavailable_;
}

bool WriteBehind::Hand(const char* text, size_t n, size_t most) {
  if (unavailable_ || (!thread_.joinable() && !StartThread())) return false;
  {
    std::unique_lock lock(mutex_);
    if (most > kInHand) most = kInHand;
    changed_.wait(lock, [this, most] { return inHand_ < most; });
    // The slot after the newest piece: with first_ 2 and two in hand, (2 + 2) % 3 = 1.
    const size_t at = (first_ + inHand_) % kInHand;
    texts_[at] = text;
    sizes_[at] = n;
    ++inHand_;
  }
  changed_.notify_all();
  return true;
}

void WriteBehind::Wait() {
  if (!thread_.joinable()) return;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return inHand_ == 0; });
}

void WriteBehind::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return inHand_ > 0 || stopping_; });
    if (inHand_ == 0) return;
    const char* text = texts_[first_];
    const size_t n = sizes_[first_];
    lock.unlock();
    write_(context_, text, n);
    lock.lock();
    first_ = (first_ + 1) % kInHand;
    // Counted down only after the write, so when Wait() returns no text is being read any more.
    --inHand_;
    changed_.notify_all();
  }
}

}  // namespace platform
