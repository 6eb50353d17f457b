#include "platform/commit/atomic_file.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/commit/abandoned_temps.h"
#include "platform/commit/background_release.h"
#include "platform/commit/in_place_copy.h"
#include "platform/commit/source_record.h"
#include "platform/commit/temp_file.h"
#include "platform/file_io.h"
#include "platform/root/safe_path.h"

namespace platform {
namespace {

bool IsPermissionError(int error) { return error == EACCES || error == EPERM || error == EROFS; }

bool InGroup(gid_t group) {
  if (group == ::getegid()) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int got = ::getgroups(count, groups.data());
  for (int i = 0; i < got; ++i)
    if (groups[static_cast<size_t>(i)] == group) return true;
  return false;
}

// The rename is durable only once the folder's entry itself is on disk. A
// close after that fsync has nothing left to report.
bool SyncFolder(int dirFd) {
  while (::fsync(dirFd) != 0)
    if (errno != EINTR) return false;
  return true;
}

}  // namespace

bool AtomicFile::Fail(std::string step, const std::string& path, int error) {
  failure_ = FailureOf(std::move(step), path, error);
  (void)Discard();
  return false;
}

bool AtomicFile::Create(int dirFd, const std::string& dirPath, const std::string& name) {
  (void)Discard();
  failure_ = leftover_ = Failure();
  exists_ = inPlace_ = false;
  if (!Locate(dirFd, dirPath, name)) {
    (void)Discard();
    return false;
  }
  RemoveAbandonedTemps(dir_.get(), TempPrefixFor(name_));
  if (!MustRewriteInPlace()) {
    const int error = CreateTemp(dir_.get());
    if (error == 0) {
      if (KeepIdentity()) return true;
      if (failure_.happened()) return false;
      // A new file here would lose what the old one has: rewrite in place.
      if (!DropTemp()) {
        failure_ = leftover_;
        return false;
      }
    } else if (!exists_ || !IsPermissionError(error)) {
      // Only a writable file in a folder this user may not add to goes on.
      return Fail("create a temporary file in", dirPath_, error);
    }
  }
  return Stage();
}

// Resolves the target once: its folder opened, links followed by the rule of
// safe_path.h through trusted folders only, the existing file opened for
// writing (the kernel's own answer to whether this user may rewrite it;
// without O_TRUNC that changes nothing).
bool AtomicFile::Locate(int dirFd, const std::string& dirPath, const std::string& name) {
  ResolvedPath where;
  if (!ResolvePath(name, where, failure_, dirFd, dirPath, Folders::kTrusted)) return false;
  name_ = where.name;
  dirPath_ = where.dirPath.empty() ? "." : where.dirPath;
  target_ = where.Path();
  if (name_ == "." || name_ == "..") return Fail("replace", target_, EISDIR);
  dir_.Reset(::openat(where.dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir_.valid()) return Fail("open the folder", dirPath_, errno);

  struct stat info {};
  if (::fstatat(dir_.get(), name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return true;
    return Fail("look up", target_, errno);
  }
  if (S_ISDIR(info.st_mode)) return Fail("replace", target_, EISDIR);
  if (!S_ISREG(info.st_mode)) {
    failure_ = FailureWithReason("replace", target_, "not a regular file");
    return false;
  }
  // Read access too where there is any: an in-place copy keeps the old
  // contents to put back on failure.
  targetFd_ = ::openat(dir_.get(), name_.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (targetFd_ < 0 && errno == EACCES)
    targetFd_ = ::openat(dir_.get(), name_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (targetFd_ < 0) return Fail("open for writing", target_, errno);
  if (::fstat(targetFd_, &old_) != 0) return Fail("measure", target_, errno);
  if (!S_ISREG(old_.st_mode)) {
    failure_ = FailureWithReason("replace", target_, "not a regular file");
    return false;
  }
  exists_ = true;
  return true;
}

// What can be known before the walk: whether a new file could take the old
// one's place and keep what it has. Other hard links must see the new
// content, a mounted file cannot be renamed over, a sticky folder refuses the
// rename of another user's file, and only root gives a file another owner or
// a group the user is not in.
bool AtomicFile::MustRewriteInPlace() const {
  if (!exists_) return false;
  if (old_.st_nlink > 1) return true;
  struct statx mount {};
  if (::statx(dir_.get(), name_.c_str(), AT_SYMLINK_NOFOLLOW, 0, &mount) == 0 &&
      (mount.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 && (mount.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0)
    return true;
  // (Another user's file is refused a rename in a sticky folder as well.)
  const uid_t self = ::geteuid();
  return self != 0 && (old_.st_uid != self || !InGroup(old_.st_gid));
}

int AtomicFile::CreateTemp(int dirFd, mode_t mode) { return temp_.Create(dirFd, TempPrefixFor(name_), mode); }

// The new file beside the target takes the old one's place: its owner and
// group, its permission bits (set-id bits included) and its extended
// attributes. False with no failure when it cannot have them all: the
// caller then rewrites in place. A new target keeps the mode that 0666 and
// the umask gave it.
bool AtomicFile::KeepIdentity() {
  if (!exists_) return true;
  if (::fchown(temp_.fd(), old_.st_uid, old_.st_gid) != 0) return false;
  if (::fchmod(temp_.fd(), old_.st_mode & 07777) != 0)
    return Fail("set the permissions of the new data for", target_, errno);
  return CopyExtendedAttributes();
}

// ACLs travel as extended attributes. False when one could not be read or
// set, so that none is dropped. The list and each value are read into a
// buffer at once (a list of 512 bytes, a value of 1 KiB) and measured first
// only when they do not fit: one call each where two were (2 of the 122
// system calls an empty input made, for the source record every data file
// has).
bool AtomicFile::CopyExtendedAttributes() {
  std::vector<char> names(512);
  ssize_t size = ::flistxattr(targetFd_, names.data(), names.size());
  if (size < 0 && errno == ERANGE) {
    size = ::flistxattr(targetFd_, nullptr, 0);
    if (size < 0) return false;
    names.resize(static_cast<size_t>(size));
    size = ::flistxattr(targetFd_, names.data(), names.size());
  }
  if (size < 0) return errno == ENOTSUP;
  std::vector<char> value(1024);
  for (size_t at = 0; at < static_cast<size_t>(size); at += std::char_traits<char>::length(names.data() + at) + 1) {
    const char* name = names.data() + at;
    ssize_t length = ::fgetxattr(targetFd_, name, value.data(), value.size());
    if (length < 0 && errno == ERANGE) {
      length = ::fgetxattr(targetFd_, name, nullptr, 0);
      if (length < 0) return false;
      value.resize(static_cast<size_t>(length) + 1);
      length = ::fgetxattr(targetFd_, name, value.data(), value.size());
    }
    if (length < 0) return false;
    if (::fsetxattr(temp_.fd(), name, value.data(), static_cast<size_t>(length), 0) != 0) return false;
  }
  return true;
}

// $TMPDIR (else /tmp), opened once, and trusted as the root's folders are,
// each folder from "/" down checked on its descriptor: another user who may
// change one could read or swap what is kept there.
bool AtomicFile::OpenStaging() {
  if (staging_.valid()) return true;
  const char* dir = std::getenv("TMPDIR");
  const bool fromEnvironment = dir != nullptr && dir[0] != '\0';
  const std::string given = fromEnvironment ? dir : "/tmp";
  const auto shown = [&](const std::string& path) {
    if (!fromEnvironment) return path;
    return path == given ? "$TMPDIR (" + path + ")" : path + " (on the way to $TMPDIR)";
  };
  std::string opened;
  staging_.Reset(OpenFolder(given, O_RDONLY, opened, failure_, AT_FDCWD, "", Folders::kTrusted));
  if (!staging_.valid()) {
    failure_.path = shown(failure_.path);
    return false;
  }
  stagingPath_ = opened;
  stagingShown_ = fromEnvironment ? "$TMPDIR (" + opened + ")" : opened;
  return true;
}

// The new data goes to $TMPDIR, to be copied in place at the commit; only
// this user may read it there, whatever the data file's mode.
bool AtomicFile::Stage() {
  inPlace_ = true;
  if (!OpenStaging()) {
    (void)Discard();
    return false;
  }
  RemoveAbandonedTemps(staging_.get(), TempPrefixFor(name_));
  const int error = CreateTemp(staging_.get(), 0600);
  if (error != 0) return Fail("create a temporary file in", stagingShown_, error);
  return true;
}

Failure AtomicFile::WriteFailure(int error) const {
  if (inPlace_) return FailureOf("stage the new data in", stagingShown_, error);
  return FailureOf("write the new data for", target_, error);
}

bool AtomicFile::Commit() {
  if (temp_.fd() < 0) return false;
  if (inPlace_) {
    const bool copied = CommitInPlace(temp_.fd());
    const bool removed = Discard();
    return copied && removed;
  }
  return CommitBeside();
}

// Data on disk, then its name, then the name over the target, then the
// folder's entry on disk.
bool AtomicFile::CommitBeside() {
  if (!source_.empty()) RecordSource(temp_.fd(), source_);
  while (::fsync(temp_.fd()) != 0)
    if (errno != EINTR) return Fail("sync the new data for", target_, errno);
  if (const int error = temp_.Name(); error != 0) return Fail("link the new data file into", dirPath_, error);
  // The descriptor (and with it the lock) is kept until the rename is done.
  if (::renameat(dir_.get(), temp_.name().c_str(), dir_.get(), name_.c_str()) != 0) {
    const int error = errno;
    if (!exists_ || (error != EBUSY && error != EXDEV)) return Fail("rename the new data file over", target_, error);
    // Mounted over or moved under us: the file is writable, so rewrite it.
    const bool copied = CommitInPlace(temp_.fd());
    const bool removed = Discard();
    return copied && removed;
  }
  temp_.Placed();
  // The target's descriptor only tested the right to write; now it is the
  // old file's last, and a large one is better dropped off the run's path.
  if (exists_ && old_.st_size > kReleaseInBackgroundAbove && ReleaseInBackground(targetFd_)) targetFd_ = -1;
  const int dirFd = dir_.Release();
  (void)Discard();
  const bool synced = SyncFolder(dirFd);
  const int error = errno;
  (void)::close(dirFd);
  if (!synced) {
    failure_ = FailureOf("sync the directory", dirPath_, error);
    return false;
  }
  return true;
}

bool AtomicFile::CommitInPlace(int from) {
  InPlaceStaging staging;
  if (!OpenStaging()) {
    failure_.step = "keep the previous content of " + target_ + " in";
    return false;
  }
  staging.dirFd = staging_.get();
  staging.dirPath = stagingShown_;
  staging.prefix = TempPrefixFor(name_);
  if (!CopyInPlace(targetFd_, target_, from, staging, failure_)) return false;
  if (!source_.empty()) RecordSource(targetFd_, source_);
  // Synced: a close has nothing left to report.
  (void)CloseFd(targetFd_);
  targetFd_ = -1;
  return true;
}

// Closes the new data and removes its name, if it has one. False when the
// name stays: leftover() says which.
bool AtomicFile::DropTemp() {
  const std::string& folder = staging_.valid() && temp_.dirFd() == staging_.get() ? stagingPath_ : dirPath_;
  const std::string shown = folder + "/" + temp_.name();
  const int error = temp_.Remove();
  if (error != 0) leftover_ = FailureOf("remove the temporary file", shown, error);
  return error == 0;
}

bool AtomicFile::Discard() {
  const bool removed = DropTemp();
  if (targetFd_ >= 0) (void)CloseFd(targetFd_);
  targetFd_ = -1;
  return removed;
}

}  // namespace platform
