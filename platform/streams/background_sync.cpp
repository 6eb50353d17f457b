/*
 * Runs one data sync at a time by driving io_uring through raw system calls. Start() sets the ring
 * up on first use, collects a finished sync without blocking and queues the next one; Wait()
 * blocks until the running one ends, then returns and clears the first error. A failed setup or a
 * refused submission sets unavailable_, and Start() does nothing from then on. The ring's indices
 * lie in memory shared with the kernel, so the order of loads and stores around them matters.
 */
#include "platform/streams/background_sync.h"

#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

template <typename T>
T* At(void* base, uint32_t offset) {
  return reinterpret_cast<T*>(static_cast<char*>(base) + offset);
}

}  // namespace

long BackgroundSync::Enter(int ring, unsigned toSubmit, unsigned minComplete, unsigned flags) {
  return ::syscall(__NR_io_uring_enter, ring, toSubmit, minComplete, flags, nullptr, 0);
}

// Waits before unmapping what the kernel may still write to. The error is dropped here, so a
// caller that needs it calls Wait() first.
BackgroundSync::~BackgroundSync() {
  if (ring_ < 0) return;
  (void)Wait();
  Close();
}

// Also clears up after an Open() that stopped halfway, hence the check of each member. error_
// stays, so a later Wait() still reports it.
void BackgroundSync::Close() {
  if (entries_ != nullptr) ::munmap(entries_, entriesSize_);
  if (rings_ != nullptr) ::munmap(rings_, ringsSize_);
  if (ring_ >= 0) ::close(ring_);
  entries_ = rings_ = nullptr;
  ring_ = -1;
  running_ = false;
}

bool BackgroundSync::Open() {
  if (ring_ >= 0) return true;
  if (unavailable_) return false;
  unavailable_ = true;  // for good, unless everything below works
  io_uring_params params{};
  const long ring = ::syscall(__NR_io_uring_setup, 2, &params);
  if (ring < 0) return false;
  ring_ = static_cast<int>(ring);
  if (!MapRings(params)) {
    Close();
    return false;
  }
  unavailable_ = false;
  return true;
}

bool BackgroundSync::MapRings(const io_uring_params& params) {
  // Without this feature the completion ring needs a mapping of its own; such a kernel counts as
  // unavailable.
  if ((params.features & IORING_FEAT_SINGLE_MMAP) == 0) return false;
  // One mapping holds both rings, so it must reach the end of whichever lies further.
  ringsSize_ = std::max<size_t>(params.sq_off.array + params.sq_entries * sizeof(uint32_t),
                                params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe));
  void* rings = ::mmap(nullptr, ringsSize_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, ring_, IORING_OFF_SQ_RING);
  if (rings == MAP_FAILED) return false;
  rings_ = rings;
  entriesSize_ = params.sq_entries * sizeof(io_uring_sqe);
  void* entries = ::mmap(nullptr, entriesSize_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, ring_, IORING_OFF_SQES);
  if (entries == MAP_FAILED) return false;
  entries_ = entries;
  sqTail_ = At<uint32_t>(rings_, params.sq_off.tail);
  sqMask_ = At<uint32_t>(rings_, params.sq_off.ring_mask);
  sqArray_ = At<uint32_t>(rings_, params.sq_off.array);
  cqHead_ = At<uint32_t>(rings_, params.cq_off.head);
  cqTail_ = At<uint32_t>(rings_, params.cq_off.tail);
  cqMask_ = At<uint32_t>(rings_, params.cq_off.ring_mask);
  cqes_ = At<void>(rings_, params.cq_off.cqes);
  return true;
}

// Takes the finished sync off the completion ring, waiting for it if asked.
void BackgroundSync::Reap(bool wait) {
  while (running_) {
    const uint32_t head = *cqHead_;
    // The acquire pairs with the kernel's release of the tail: the entry is read only once it is
    // complete.
    if (head != __atomic_load_n(cqTail_, __ATOMIC_ACQUIRE)) {
      const auto* done = static_cast<const io_uring_cqe*>(cqes_) + (head & *cqMask_);
      if (done->res < 0 && error_ == 0) error_ = -done->res;
      // Gives the slot back to the kernel, so it must come after the result is read.
      __atomic_store_n(cqHead_, head + 1, __ATOMIC_RELEASE);
      running_ = false;
      return;
    }
    if (!wait) return;
    const long rc = enter_(ring_, 0, 1, IORING_ENTER_GETEVENTS);
    // After EINTR the sync is still running, and the loop looks at the ring again.
    if (rc < 0 && errno != EINTR) {
      // The result can no longer be had: count the sync as failed.
      if (error_ == 0) error_ = errno;
      running_ = false;
    }
  }
}

void BackgroundSync::Start(int fd) {
  if (!Open()) return;
  Reap(false);
  if (running_) return;
  const uint32_t tail = *sqTail_;
  // The tail counts on without being reset and the mask picks the slot: with two entries the mask
  // is 1, so tail 5 uses slot 1.
  const uint32_t slot = tail & *sqMask_;
  auto* entry = static_cast<io_uring_sqe*>(entries_) + slot;
  std::memset(entry, 0, sizeof *entry);
  entry->opcode = IORING_OP_FSYNC;
  entry->fd = fd;
  entry->fsync_flags = IORING_FSYNC_DATASYNC;
  sqArray_[slot] = slot;
  // Published last, so the kernel never sees the new tail before the entry and its array slot are
  // filled.
  __atomic_store_n(sqTail_, tail + 1, __ATOMIC_RELEASE);
  const long rc = enter_(ring_, 1, 0, 0);
  if (rc == 1) {
    running_ = true;
    return;
  }
  // Refused: go on without background syncs.
  unavailable_ = true;
  Close();
}

bool BackgroundSync::Supported() {
  BackgroundSync probe;
  return probe.Open();
}

int BackgroundSync::Wait() {
  if (ring_ >= 0) Reap(true);
  const int error = error_;
  error_ = 0;
  return error;
}

}  // namespace platform
