// The data file's text into an open file, one write per piece (the writer
// hands over 1 MiB at a time). From 4 MiB on a data sync of what is written
// runs in the background (background_sync.h, one at a time), so the closing
// fsync flushes little: without it the "many" bench input took 27 % longer
// and one of 68 MB 36 %. Starting the disk on each piece (sync_file_range)
// showed no gain beyond its spread on any bench input (city, many, twenty,
// 68 MB: -12 % to +5 %, 21 interleaved pairs on 15 shared cores) and is not
// done. A failed write or background sync is remembered and fails the file;
// the caller's own fsync still makes it durable.
#pragma once

#include <cstddef>
#include <cstdint>

#include "meshvane/io/seam.h"
#include "platform/background_sync.h"

namespace platform {

class FileSink : public meshvane::OutputSink {
 public:
  // Writes to `fd`, which the caller owns and closes.
  explicit FileSink(int fd) : fd_(fd) {}

  bool Write(const char* text, size_t n, bool last) override;
  // Waits for the background sync; false when it or any write failed.
  bool Finish() override;
  int Error() const override { return error_; }

 private:
  // Below this much written, syncing early measured no better than not.
  static constexpr uint64_t kEarlySyncFrom = uint64_t{4} << 20;

  int fd_;
  uint64_t written_ = 0;  // bytes written so far
  int error_ = 0;
  // Syncs what is written while the rest is formatted.
  BackgroundSync earlySync_;
};

}  // namespace platform
