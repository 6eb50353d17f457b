// Keeps the data file out of its file system's last space. Every Face Array
// writes its mesh's vertex lines again, so a 788 KB input asks for 947 MB of
// text and a 2 MB one could ask for hundreds of GB: written as asked, such a
// run filled the disk for every other program before it failed. The text
// still goes out as the input asks, but never into the last 1 % of the file
// system (at least its last MiB): there the run stops and keeps the previous
// data file. The free space is looked up once every 4 MiB of text, not per
// write (one fstatfs costs about as much as writing 4 KiB).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

class DiskReserve {
 public:
  // For the file open at `fd`.
  explicit DiskReserve(int fd) : fd_(fd) {}

  // Before `n` more bytes are written: false when they would reach into the
  // reserve, which reserveBytes() then tells.
  [[nodiscard]] bool Allows(size_t n);
  uint64_t reserveBytes() const { return reserve_; }

 private:
  static constexpr uint64_t kLookEvery = uint64_t{4} << 20;
  static constexpr uint64_t kLeastReserve = uint64_t{1} << 20;
  static constexpr uint64_t kReservePercent = 1;

  int fd_;
  uint64_t allowance_ = 0;  // bytes that may go out before the next look
  uint64_t reserve_ = 0;    // of the latest look
};

}  // namespace platform
