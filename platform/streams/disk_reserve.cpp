/*
 * Counts requests down from an allowance and asks the file system again only when one exceeds it.
 */
#include "platform/streams/disk_reserve.h"

#include <sys/statvfs.h>

namespace platform {

bool DiskReserve::Allows(size_t n) {
  if (n <= allowance_) {
    allowance_ -= n;
    return true;
  }
  struct statvfs info {};
  if (::fstatvfs(fd_, &info) != 0) {
    // Nothing known of the space: the writes tell when there is none.
    allowance_ = kLookEvery;
    return true;
  }
  const uint64_t unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  const uint64_t total = uint64_t{info.f_blocks} * unit;
  const uint64_t free = uint64_t{info.f_bavail} * unit;
  reserve_ = total / 100 * kReservePercent;
  if (reserve_ < kLeastReserve) reserve_ = kLeastReserve;
  // Compared before subtracting, as the values are unsigned: with 10 MiB free and a 1 MiB reserve,
  // 9 MiB still passes and leaves an allowance of 0.
  if (free < reserve_ || free - reserve_ < n) return false;
  const uint64_t usable = free - reserve_ - n;
  allowance_ = usable < kLookEvery ? usable : kLookEvery;
  return true;
}

}  // namespace platform
