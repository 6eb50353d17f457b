// Replaces the data file the way an in-place rewrite would appear to its
// users, but atomically. The path's symbolic links are followed and stay; the
// new file keeps the old one's permission bits, and its owner, group and
// extended attributes where they may be set; only a user who may write the
// old file may replace it. Everything about the path is decided by Create(),
// before any data is made.
//
// The new data goes to an unnamed temporary file beside the target, which
// Commit() links and renames over it (where unnamed files are not supported,
// to a named one that a SIGINT, SIGTERM, SIGHUP or SIGQUIT removes). Where
// nothing can be renamed there (a read-only directory, a bind-mounted file)
// or the target has other hard links, the data is staged in $TMPDIR (else
// /tmp) and Commit() copies it into the target in place. Until Commit(), and
// on every failure before the new file is in place, the target stays exactly
// as it was and no temporary file remains.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/failure.h"

namespace platform {

class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile() { (void)Discard(); }

  // Prepares the replacement of `target`. False, with failure() set, when it
  // may not or cannot be replaced: a link loop, a directory or other
  // non-regular file, a file the user may not write, a missing directory, no
  // room for a temporary file.
  [[nodiscard]] bool Create(const std::string& target);

  // Descriptor to write the new contents to; -1 before Create().
  int fd() const { return fd_; }

  // The file that is replaced: the target with its symbolic links followed.
  const std::string& target() const { return target_; }

  // Syncs the new data and puts it in the target's place. False on any
  // failure, with failure() set; the target is then as it was, except after
  // a failed sync of the directory (the new file is in place but may not
  // survive a crash) or a failed copy in place (see IncompleteTarget()).
  [[nodiscard]] bool Commit();

  // True when a failed Commit() may have left the target partly written.
  bool IncompleteTarget() const { return incomplete_; }

  // Drops the new data; the target stays as it was. False when a named
  // temporary file could not be removed: leftover() says which.
  bool Discard();

  const Failure& failure() const { return failure_; }
  const Failure& leftover() const { return leftover_; }

 private:
  bool Fail(std::string step, const std::string& path, int error);
  int CreateTemp(const std::string& dir);  // 0 or errno
  bool KeepIdentity();
  void CopyExtendedAttributes();
  bool CommitBeside();
  bool CommitStaged();
  bool LinkUnnamed();
  bool CopyIntoTarget(int from);

  std::string target_;  // symbolic links followed
  std::string dir_;     // the target's directory
  std::string temp_;    // the temporary file's name, while it has one
  int fd_ = -1;         // the new data
  int targetFd_ = -1;   // the existing target, opened for writing
  bool exists_ = false;
  bool unnamed_ = false;
  bool staged_ = false;
  bool incomplete_ = false;
  struct stat old_ {};
  Failure failure_;
  Failure leftover_;
};

}  // namespace platform
