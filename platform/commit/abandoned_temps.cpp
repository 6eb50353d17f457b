#include "platform/commit/abandoned_temps.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <vector>

#include "platform/file_io.h"
#include "platform/commit/temp_cleanup.h"
#include "platform/unique_fd.h"

namespace platform {
namespace {

// Long enough to tell our files apart, short enough that the random part
// still fits in a name of 255 bytes.
constexpr size_t kTargetInName = 200;

}  // namespace

std::string TempPrefixFor(const std::string& target) {
  std::string prefix(1, '.');
  prefix.append(target, 0, kTargetInName);
  prefix.append(".tmp.");
  return prefix;
}

std::string NewTempName(const std::string& prefix) {
  static std::random_device entropy;
  return prefix + std::to_string(::getpid()) + "." + std::to_string(entropy());
}

int CreateLockedTemp(int dirFd, const std::string& prefix, mode_t mode, TempFile& out) {
  out = TempFile();
  int fd = ::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  if (fd >= 0) {
    // Locked before it has a name, so no run ever takes it for abandoned.
    if (!LockExclusive(fd)) {
      const int error = errno;
      (void)::close(fd);
      return error;
    }
    out.fd = fd;
    return 0;
  }
  // Only a file system (or kernel) without unnamed files gets a named one.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  SignalsHeld held;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string candidate = NewTempName(prefix);
    fd = ::openat(dirFd, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno != EEXIST) return errno;
      continue;
    }
    // Another run may have found it unlocked and removed it in between.
    struct stat mine {}, named {};
    const bool locked = LockExclusive(fd) && ::fstat(fd, &mine) == 0;
    const int looked = locked ? ::fstatat(dirFd, candidate.c_str(), &named, AT_SYMLINK_NOFOLLOW) : -1;
    if (!locked || (looked != 0 && errno != ENOENT)) {
      const int error = errno;
      (void)::close(fd);
      (void)::unlinkat(dirFd, candidate.c_str(), 0);
      return error;
    }
    if (looked != 0 || named.st_ino != mine.st_ino || named.st_dev != mine.st_dev) {
      (void)::close(fd);
      continue;
    }
    out.fd = fd;
    out.name = std::move(candidate);
    out.slot = RegisterTempName(dirFd, out.name);
    return 0;
  }
  return EEXIST;
}

void RemoveAbandonedTemps(int dirFd, const std::string& prefix) {
  const int scanFd = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
  if (scanFd < 0) return;
  DIR* scan = ::fdopendir(scanFd);
  if (scan == nullptr) {
    (void)::close(scanFd);
    return;
  }
  ::rewinddir(scan);
  std::vector<std::string> candidates;
  while (const dirent* entry = ::readdir(scan)) {
    const std::string name = entry->d_name;
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) candidates.push_back(name);
  }
  ::closedir(scan);
  for (const std::string& name : candidates) {
    struct stat named {};
    if (::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(named.st_mode) || named.st_uid != ::geteuid()) continue;
    UniqueFd file(::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid()) file.Reset(::openat(dirFd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid() || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
    // Still the file that was looked at: the name was not reused meanwhile.
    struct stat held {};
    if (::fstat(file.get(), &held) != 0 || held.st_ino != named.st_ino || held.st_dev != named.st_dev) continue;
    (void)::unlinkat(dirFd, name.c_str(), 0);
  }
}

}  // namespace platform
