#include "platform/commit/in_place_copy.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/commit/room_reservation.h"
#include "platform/commit/temp_cleanup.h"
#include "platform/commit/temp_file.h"
#include "platform/file_io.h"

namespace platform {
namespace {

constexpr const char* kRestored = " (the previous content was restored)";
constexpr const char* kIncomplete = " (it may be incomplete now)";

// Copies `size` bytes from `from` to `to`, both from offset 0. 0 or the errno
// of the read or write that failed; `readFailed` tells which side it was.
int CopyBytes(int from, int to, uint64_t size, bool& readFailed) {
  static char buffer[1 << 16];
  readFailed = false;
  for (uint64_t offset = 0; offset < size;) {
    const size_t want = size - offset < sizeof buffer ? static_cast<size_t>(size - offset) : sizeof buffer;
    const ReadResult got = ReadAt(from, buffer, want, offset);
    if (got.error != 0 || got.bytes == 0) {
      readFailed = true;
      return got.error != 0 ? got.error : EIO;  // shorter than measured
    }
    if (!WriteAllAt(to, buffer, got.bytes, offset)) return errno;
    offset += got.bytes;
  }
  return 0;
}

// Puts the kept contents back; true when the target is as it was.
bool Restore(int target, int kept, uint64_t size) {
  bool readFailed = false;
  if (CopyBytes(kept, target, size, readFailed) != 0) return false;
  if (::ftruncate(target, static_cast<off_t>(size)) != 0) return false;
  return ::fsync(target) == 0;
}

}  // namespace

bool CopyInPlace(int target, const std::string& shownTarget, int from, const InPlaceStaging& staging,
                 Failure& failure) {
  // The wait for another run's copy may still be interrupted.
  if (!LockExclusive(target)) {
    failure = FailureOf("lock", shownTarget, errno);
    return false;
  }
  // From here, acted on once the copy is whole or undone and the room and
  // files below are given back: a signal part-way would leave a mix.
  SignalsHeld held;
  struct stat now {}, next {};
  if (::fstat(target, &now) != 0 || ::fstat(from, &next) != 0) {
    failure = FailureOf("measure", shownTarget, errno);
    return false;
  }
  const auto oldSize = static_cast<uint64_t>(now.st_size);
  const auto newSize = static_cast<uint64_t>(next.st_size);
  RoomReservation room(target);
  if (const int error = room.Make(newSize); error != 0) {
    failure = FailureOf("make room for the new data in", shownTarget, error);
    return false;
  }

  // The previous contents, where the target can be read back.
  TempFile kept;
  const bool readable = (::fcntl(target, F_GETFL) & O_ACCMODE) == O_RDWR;
  if (readable && oldSize > 0) {
    int error = kept.Create(staging.dirFd, staging.prefix, 0600);
    bool readFailed = false;
    if (error == 0) error = CopyBytes(target, kept.fd(), oldSize, readFailed);
    if (error != 0) {
      failure = FailureOf(readFailed ? "read the previous content of" : "keep the previous content of",
                          readFailed ? shownTarget : shownTarget + " in " + staging.dirPath, error);
      return false;
    }
  }
  const bool canRestore = readable;

  const char* step = nullptr;
  bool readFailed = false;
  int error = CopyBytes(from, target, newSize, readFailed);
  if (error != 0) {
    step = readFailed ? "read back the new data for" : "copy the new data into";
  } else if (::ftruncate(target, static_cast<off_t>(newSize)) != 0) {
    step = "trim the data file";
    error = errno;
  } else if (::fsync(target) != 0) {
    step = "sync the data file";
    error = errno;
  }
  if (step == nullptr) {
    room.Used();
    return true;
  }
  const bool restored = canRestore && Restore(target, kept.fd(), oldSize);
  failure = FailureOf(step, shownTarget + (restored ? kRestored : kIncomplete), error);
  return false;
}

}  // namespace platform
