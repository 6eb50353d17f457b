// The data file's text into an open file, one write per piece (the writer
// hands over half a buffer at a time). Every piece but the last is written
// on a thread of its own (write_behind.h) while the next is formatted; from
// 8 MiB of text on, up to three in hand. From 1 MiB on a data sync of what is written runs in the
// background (background_sync.h, one at a time), so the closing fsync
// flushes little: without it the "many" bench input took 27 % longer and
// one of 68 MB 36 %. Starting the disk on each piece (sync_file_range, or
// such a range synced in the background instead of the data sync) showed no
// gain beyond its spread on any bench input and is not done. A failed write
// or background sync is remembered and fails the file; the caller's own
// fsync still makes it durable.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/streams/background_sync.h"
#include "platform/streams/disk_reserve.h"
#include "platform/streams/write_behind.h"
#include "seam/seam.h"

namespace platform {

class FileSink : public meshvane::OutputSink {
 public:
  // Writes to `fd`, which the caller owns and closes only after the sink is
  // gone: until then a piece may still be on its way.
  explicit FileSink(int fd) : fd_(fd), reserve_(fd), behind_(WriteOnThread, this) {}

  bool Write(const char* text, size_t n, bool last) override;
  size_t PiecesHeld() const override { return handed_ > kDeepFrom ? WriteBehind::kInHand : 1; }
  // Waits for the pieces still being written and for the background sync;
  // false when any of them failed.
  bool Finish() override;
  int Error() const override { return error_.load(); }
  // When the text stopped before the file system's reserve (disk_reserve.h):
  // the reserve's size; 0 otherwise.
  uint64_t ReserveReached() const { return reserveReached_; }

 private:
  static void WriteOnThread(void* sink, const char* text, size_t n) {
    static_cast<FileSink*>(sink)->WritePiece(text, n, false);
  }
  void WritePiece(const char* text, size_t n, bool last);

  // With the pieces written on their own thread, syncing from 1 MiB on
  // instead of 4 took 1-5 % off "many", "twenty" and the city stand-in
  // (interleaved pairs); from 8 MiB on it cost 5 % on "many".
  static constexpr uint64_t kEarlySyncFrom = uint64_t{1} << 20;
  // One piece in hand until this much text, then up to three: from the first
  // piece on, the city model took 1.2 ms longer with the data file in tmpfs
  // (0.85 ms on the disk) and a mesh at the limits 0.65 ms, interleaved.
  static constexpr uint64_t kDeepFrom = uint64_t{8} << 20;
  uint64_t handed_ = 0;  // bytes handed to Write(), by the caller's thread

  int fd_;
  uint64_t written_ = 0;       // bytes written so far, by whichever thread writes
  std::atomic<int> error_{0};  // the first failure's errno
  DiskReserve reserve_;
  uint64_t reserveReached_ = 0;
  // Syncs what is written while the rest is formatted.
  BackgroundSync earlySync_;
  // Last, so that its thread ends before anything it uses goes.
  WriteBehind behind_;
};

}  // namespace platform
