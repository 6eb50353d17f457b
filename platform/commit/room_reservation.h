// Room for new contents reserved in a file before its first byte is
// overwritten in place, so a full disk fails the copy before it begins
// instead of part-way (it had left a 15 MiB prefix). Whatever was reserved
// is given back unless the copy is done: on ext4 a reservation that runs out
// of room keeps what it got (a 24 MB data file had held 44.6 MB, and the
// file system stayed full until the next good run).
#pragma once

#include <cstdint>

namespace platform {

class RoomReservation {
 public:
  explicit RoomReservation(int file) : file_(file) {}
  ~RoomReservation();
  RoomReservation(const RoomReservation&) = delete;
  RoomReservation& operator=(const RoomReservation&) = delete;

  // Reserves room for the file's first `size` bytes, its size unchanged.
  // 0 or errno; a file system without reservations gives 0.
  int Make(uint64_t size);
  // The copy is done and trimmed to its size: nothing is left to give back.
  void Used() { file_ = -1; }

 private:
  int file_;
};

}  // namespace platform
