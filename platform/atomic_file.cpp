#include "platform/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/xattr.h>
#include <unistd.h>

#include <vector>

#include "platform/background_release.h"
#include "platform/file_io.h"
#include "platform/temp_cleanup.h"

namespace platform {
namespace {

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Random names, so concurrent runs never meet.
std::string NewTempName(const std::string& dir, const std::string& target) {
  static std::random_device entropy;
  return dir + "/." + BaseOf(target) + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(entropy());
}

constexpr int kMaxLinks = 40;  // as the kernel allows in one path

// Follows the symbolic links at the end of `path` to the file they name,
// which need not exist (a dangling link creates its target).
bool FollowLinks(const std::string& path, std::string& final, Failure& failure) {
  final = path;
  for (int hops = 0;; ++hops) {
    struct stat info {};
    if (::lstat(final.c_str(), &info) != 0) {
      if (errno == ENOENT) return true;
      failure = FailureOf("look up", final, errno);
      return false;
    }
    if (!S_ISLNK(info.st_mode)) return true;
    if (hops == kMaxLinks) {
      failure = FailureOf("follow the symbolic links of", path, ELOOP);
      return false;
    }
    std::vector<char> link(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    ssize_t n = ::readlink(final.c_str(), link.data(), link.size());
    if (n < 0 || static_cast<size_t>(n) >= link.size()) {
      failure = FailureOf("follow the symbolic link", final, n < 0 ? errno : ENAMETOOLONG);
      return false;
    }
    std::string next(link.data(), static_cast<size_t>(n));
    final = next[0] == '/' ? next : DirectoryOf(final) + "/" + next;
  }
}

// A file mounted over its own name (a bind mount) cannot be renamed over.
bool IsMountPoint(const std::string& path) {
  struct statx info {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, 0, &info) != 0) return false;
  return (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 && (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

std::string StagingDirectory() {
  const char* dir = std::getenv("TMPDIR");
  return (dir != nullptr && dir[0] != '\0') ? dir : "/tmp";
}

constexpr const char* kIncomplete = " (it may be incomplete now)";

bool IsPermissionError(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// The rename is durable only once the directory entry itself is on disk.
bool SyncDirectory(const std::string& dir) {
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return false;
  if (::fsync(dfd) != 0) {
    const int error = errno;
    (void)CloseFd(dfd);
    errno = error;
    return false;
  }
  return CloseFd(dfd);
}

}  // namespace

bool AtomicFile::Fail(std::string step, const std::string& path, int error) {
  failure_ = FailureOf(std::move(step), path, error);
  (void)Discard();
  return false;
}

bool AtomicFile::Create(const std::string& target) {
  (void)Discard();
  failure_ = leftover_ = Failure();
  exists_ = staged_ = incomplete_ = false;
  if (!FollowLinks(target, target_, failure_)) return false;
  dir_ = DirectoryOf(target_);

  struct stat info {};
  if (::lstat(target_.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) {
      if (S_ISDIR(info.st_mode)) return Fail("replace", target_, EISDIR);
      failure_ = FailureWithReason("replace", target_, "not a regular file");
      return false;
    }
    // The kernel's own answer to whether this user may rewrite it; opening
    // for writing without O_TRUNC changes nothing.
    targetFd_ = ::open(target_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (targetFd_ < 0) return Fail("open for writing", target_, errno);
    if (::fstat(targetFd_, &old_) != 0) return Fail("measure", target_, errno);
    if (!S_ISREG(old_.st_mode)) {
      (void)Discard();
      failure_ = FailureWithReason("replace", target_, "not a regular file");
      return false;
    }
    exists_ = true;
  } else if (errno != ENOENT) {
    return Fail("look up", target_, errno);
  }

  // Other hard links must see the new content, and a mounted file cannot be
  // renamed over: both are rewritten in place.
  bool stage = exists_ && (old_.st_nlink > 1 || IsMountPoint(target_));
  if (!stage) {
    int error = CreateTemp(dir_);
    if (error == 0) return KeepIdentity();
    // A writable file in a directory this user may not add to.
    if (!exists_ || !IsPermissionError(error)) return Fail("create a temporary file in", dir_, error);
  }
  staged_ = true;
  const std::string staging = StagingDirectory();
  int error = CreateTemp(staging);
  if (error != 0) return Fail("create a temporary file in", staging, error);
  return true;
}

int AtomicFile::CreateTemp(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd >= 0) {
    fd_ = fd;
    unnamed_ = true;
    return 0;
  }
  // Only a file system (or kernel) without unnamed files gets a named one.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  SignalsHeld held;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string candidate = NewTempName(dir, target_);
    fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = fd;
      unnamed_ = false;
      temp_ = std::move(candidate);
      RegisterTempName(temp_);
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// The new file beside the target takes the old one's place: it gets its
// owner and group where this user may set them, its permission bits (the
// set-id bits only with both owner and group) and its extended attributes.
// A new target keeps the mode that 0666 and the umask gave it.
bool AtomicFile::KeepIdentity() {
  if (!exists_) return true;
  bool owned = ::fchown(fd_, old_.st_uid, old_.st_gid) == 0;
  if (!owned) (void)!::fchown(fd_, static_cast<uid_t>(-1), old_.st_gid);
  const mode_t mode = old_.st_mode & (owned ? 07777 : 0777);
  if (::fchmod(fd_, mode) != 0) return Fail("set the permissions of the new data for", target_, errno);
  CopyExtendedAttributes();
  return true;
}

// Where readable and settable; ACLs travel as extended attributes.
void AtomicFile::CopyExtendedAttributes() {
  ssize_t size = ::flistxattr(targetFd_, nullptr, 0);
  if (size <= 0) return;
  std::vector<char> names(static_cast<size_t>(size));
  size = ::flistxattr(targetFd_, names.data(), names.size());
  if (size <= 0) return;
  for (size_t at = 0; at < static_cast<size_t>(size); at += std::char_traits<char>::length(names.data() + at) + 1) {
    const char* name = names.data() + at;
    ssize_t length = ::fgetxattr(targetFd_, name, nullptr, 0);
    if (length < 0) continue;
    std::vector<char> value(static_cast<size_t>(length) + 1);
    length = ::fgetxattr(targetFd_, name, value.data(), value.size());
    if (length < 0) continue;
    (void)::fsetxattr(fd_, name, value.data(), static_cast<size_t>(length), 0);
  }
}

bool AtomicFile::Commit() {
  if (fd_ < 0) return false;
  return staged_ ? CommitStaged() : CommitBeside();
}

// Data on disk, then its name, then the name over the target, then the
// directory entry on disk.
bool AtomicFile::CommitBeside() {
  if (::fsync(fd_) != 0) return Fail("sync the new data for", target_, errno);
  if (unnamed_ && !LinkUnnamed()) return false;
  const bool closed = CloseFd(fd_);
  fd_ = -1;
  if (!closed) return Fail("close the new data for", target_, errno);
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    if (!exists_ || (error != EBUSY && error != EXDEV)) return Fail("rename the new data file over", target_, error);
    // Mounted over or moved under us: the file is writable, so rewrite it.
    int from = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) return Fail("reopen the new data file", temp_, errno);
    const bool copied = CopyIntoTarget(from);
    (void)CloseFd(from);
    if (!copied) {
      (void)Discard();
      return false;
    }
    return Discard();
  }
  ClearTempName();
  temp_.clear();
  // The target's descriptor only tested the right to write; now it is the
  // old file's last, and a large one is better dropped off the run's path.
  if (exists_ && old_.st_size > kReleaseInBackgroundAbove && ReleaseInBackground(targetFd_)) targetFd_ = -1;
  (void)Discard();
  if (!SyncDirectory(dir_)) {
    failure_ = FailureOf("sync the directory", dir_, errno);
    return false;
  }
  return true;
}

bool AtomicFile::LinkUnnamed() {
  SignalsHeld held;
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string candidate = NewTempName(dir_, target_);
    int rc = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW);
    // Without /proc, only a privileged process may link a descriptor.
    if (rc != 0 && errno == ENOENT) rc = ::linkat(fd_, "", AT_FDCWD, candidate.c_str(), AT_EMPTY_PATH);
    if (rc == 0) {
      temp_ = std::move(candidate);
      unnamed_ = false;
      RegisterTempName(temp_);
      return true;
    }
    if (errno != EEXIST) return Fail("link the new data file into", dir_, errno);
  }
  return Fail("link the new data file into", dir_, EEXIST);
}

bool AtomicFile::CommitStaged() {
  const bool copied = CopyIntoTarget(fd_);
  const bool removed = Discard();
  return copied && removed;
}

// Rewrites the target in place with the bytes of `from`, then trims and
// syncs it. Once the first byte is written a failure may leave it partial.
bool AtomicFile::CopyIntoTarget(int from) {
  static char buffer[1 << 16];
  incomplete_ = false;
  uint64_t offset = 0;
  for (;;) {
    const ReadResult got = ReadAt(from, buffer, sizeof buffer, offset);
    if (got.error != 0) {
      failure_ = FailureOf("read back the new data for", target_ + (incomplete_ ? kIncomplete : ""), got.error);
      return false;
    }
    if (got.bytes == 0) break;
    incomplete_ = true;
    if (!WriteAllAt(targetFd_, buffer, got.bytes, offset)) {
      failure_ = FailureOf("copy the new data into", target_ + kIncomplete, errno);
      return false;
    }
    offset += got.bytes;
  }
  incomplete_ = true;
  const char* step = nullptr;
  if (::ftruncate(targetFd_, static_cast<off_t>(offset)) != 0) {
    step = "trim";
  } else if (::fsync(targetFd_) != 0) {
    step = "sync";
  } else {
    const bool closed = CloseFd(targetFd_);
    targetFd_ = -1;
    if (!closed) step = "close";
  }
  if (step != nullptr) {
    failure_ = FailureOf(std::string(step) + " the data file", target_ + kIncomplete, errno);
    return false;
  }
  incomplete_ = false;
  return true;
}

bool AtomicFile::Discard() {
  if (fd_ >= 0) (void)CloseFd(fd_);
  if (targetFd_ >= 0) (void)CloseFd(targetFd_);
  fd_ = targetFd_ = -1;
  unnamed_ = false;
  if (temp_.empty()) return true;
  const bool removed = ::unlink(temp_.c_str()) == 0 || errno == ENOENT;
  if (!removed) leftover_ = FailureOf("remove the temporary file", temp_, errno);
  ClearTempName();
  temp_.clear();
  return removed;
}

}  // namespace platform
