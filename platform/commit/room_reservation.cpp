#include "platform/commit/room_reservation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

int RoomReservation::Make(uint64_t size) {
  if (size == 0 || ::fallocate(file_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return 0;
  return errno == EOPNOTSUPP || errno == ENOSYS ? 0 : errno;
}

// What was reserved past the file's end is freed by a trim to the file's own
// size, which changes no byte. (A hole punched there would not do: ext4
// punches nothing past the end.)
RoomReservation::~RoomReservation() {
  if (file_ < 0) return;
  struct stat now {};
  if (::fstat(file_, &now) != 0) return;
  [[maybe_unused]] const int trimmed = ::ftruncate(file_, now.st_size);
}

}  // namespace platform
