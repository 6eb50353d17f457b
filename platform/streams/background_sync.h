// Data syncs that run while the caller goes on. On a disk whose cache must be
// flushed, the final fsync of a file written in one go waits for all of it;
// syncing the part already written in the background leaves it only the
// rest. Durability still comes from the caller's own fsync at the end: these
// syncs only move work earlier, and a failure of any of them is reported.
// Measured by removing it (bench/conversion_bench.sh): 27 % more wall time
// on the "many" input and 36 % at 68 MB.
#pragma once

#include <cstddef>
#include <cstdint>

struct io_uring_params;

namespace platform {

class BackgroundSync {
 public:
  // io_uring_enter(2): returns its result, with errno set when it is -1.
  // Replaceable, so that a test can interrupt or fail the calls.
  using EnterCall = long (*)(int ring, unsigned toSubmit, unsigned minComplete, unsigned flags);
  static long Enter(int ring, unsigned toSubmit, unsigned minComplete, unsigned flags);

  explicit BackgroundSync(EnterCall enter = Enter) : enter_(enter) {}
  BackgroundSync(const BackgroundSync&) = delete;
  BackgroundSync& operator=(const BackgroundSync&) = delete;
  ~BackgroundSync();

  // Starts a data sync of `fd` unless one is still running (one at a time is
  // enough to keep the disk busy). Does nothing where the kernel offers no
  // asynchronous sync.
  void Start(int fd);

  // Whether this kernel runs syncs in the background at all.
  static bool Supported();

  // Waits for the sync that is running, if any: 0, or the errno of the first
  // sync that failed since the last Wait().
  [[nodiscard]] int Wait();

 private:
  bool Open();
  bool MapRings(const io_uring_params& params);
  void Close();
  void Reap(bool wait);

  EnterCall enter_;
  int ring_ = -1;
  bool unavailable_ = false;
  bool running_ = false;
  int error_ = 0;
  void* rings_ = nullptr;
  size_t ringsSize_ = 0;
  void* entries_ = nullptr;
  size_t entriesSize_ = 0;
  // Shared with the kernel, inside rings_.
  uint32_t* sqTail_ = nullptr;
  uint32_t* sqMask_ = nullptr;
  uint32_t* sqArray_ = nullptr;
  uint32_t* cqHead_ = nullptr;
  uint32_t* cqTail_ = nullptr;
  uint32_t* cqMask_ = nullptr;
  void* cqes_ = nullptr;
};

}  // namespace platform
