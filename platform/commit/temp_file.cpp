#include "platform/commit/temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <random>

#include "platform/commit/temp_cleanup.h"
#include "platform/file_io.h"

namespace platform {
namespace {

// Long enough to tell our files apart, short enough that the random part
// still fits in a name of 255 bytes.
constexpr size_t kTargetInName = 200;
constexpr int kAttempts = 16;

// `prefix`, this process's pid and a random number, so concurrent runs
// never meet.
std::string NewTempName(const std::string& prefix) {
  static std::random_device entropy;
  return prefix + std::to_string(::getpid()) + "." + std::to_string(entropy());
}

// The one naming loop: `take` tries a fresh name and gives 0, EEXIST for
// a name that is taken (try another) or the errno that ends the attempt.
int TakeFreshName(const std::string& prefix, std::string& name, const std::function<int(const std::string&)>& take) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string candidate = NewTempName(prefix);
    const int error = take(candidate);
    if (error == 0) name = std::move(candidate);
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

bool AllDigits(const std::string& text, size_t from, size_t to) {
  if (from >= to) return false;
  for (size_t i = from; i < to; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

}  // namespace

std::string TempPrefixFor(const std::string& target) {
  std::string prefix(1, '.');
  prefix.append(target, 0, kTargetInName);
  prefix.append(".tmp.");
  return prefix;
}

bool IsTempName(const std::string& name, const std::string& prefix) {
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
  const size_t dot = name.find('.', prefix.size());
  return dot != std::string::npos && AllDigits(name, prefix.size(), dot) && AllDigits(name, dot + 1, name.size());
}

int TempFile::Create(int dirFd, const std::string& prefix, mode_t mode) {
  (void)Remove();
  dirFd_ = dirFd;
  prefix_ = prefix;
  const int fd = ::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  if (fd >= 0) {
    // Locked before it has a name, so no run ever takes it for abandoned.
    if (!LockExclusive(fd)) {
      const int error = errno;
      (void)::close(fd);
      return error;
    }
    fd_ = fd;
    return 0;
  }
  // Only a file system (or kernel) without unnamed files gets a named one.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  SignalsHeld held;  // none between the name and its registration
  const int error = TakeFreshName(prefix, name_, [this, dirFd, mode](const std::string& candidate) {
    const int made = ::openat(dirFd, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (made < 0) return errno;
    // Another run may have found it unlocked and removed it in between.
    struct stat mine {}, named {};
    const bool locked = LockExclusive(made) && ::fstat(made, &mine) == 0;
    const int looked = locked ? ::fstatat(dirFd, candidate.c_str(), &named, AT_SYMLINK_NOFOLLOW) : -1;
    if (!locked || (looked != 0 && errno != ENOENT)) {
      const int failed = errno;
      (void)::close(made);
      (void)::unlinkat(dirFd, candidate.c_str(), 0);
      return failed;
    }
    if (looked != 0 || named.st_ino != mine.st_ino || named.st_dev != mine.st_dev) {
      (void)::close(made);
      return EEXIST;
    }
    fd_ = made;
    return 0;
  });
  if (error == 0) slot_ = RegisterTempName(dirFd, name_);
  return error;
}

int TempFile::Name() {
  if (fd_ < 0) return EBADF;
  if (named()) return 0;
  SignalsHeld held;  // none between the link and its registration
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  const int error = TakeFreshName(prefix_, name_, [this, &self](const std::string& candidate) {
    int rc = ::linkat(AT_FDCWD, self.c_str(), dirFd_, candidate.c_str(), AT_SYMLINK_FOLLOW);
    // Without /proc, only a privileged process may link a descriptor.
    if (rc != 0 && errno == ENOENT) rc = ::linkat(fd_, "", dirFd_, candidate.c_str(), AT_EMPTY_PATH);
    return rc == 0 ? 0 : errno;
  });
  if (error == 0) slot_ = RegisterTempName(dirFd_, name_);
  return error;
}

void TempFile::Placed() {
  if (fd_ >= 0) (void)CloseFd(fd_);  // synced: a close has nothing left to report
  fd_ = -1;
  Forget();
}

// The name goes while the lock is still held, so no sweep meets it half-gone.
int TempFile::Remove() {
  int error = 0;
  if (named() && ::unlinkat(dirFd_, name_.c_str(), 0) != 0 && errno != ENOENT) error = errno;
  Forget();
  if (fd_ >= 0) (void)CloseFd(fd_);
  fd_ = -1;
  return error;
}

void TempFile::Forget() {
  ClearTempName(slot_);
  slot_ = -1;
  name_.clear();
}

}  // namespace platform
