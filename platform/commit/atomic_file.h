// Replaces the data file the way an in-place rewrite would appear to its
// users, but atomically. The path's symbolic links are followed and stay
// (only where the kernel's protected-symlinks rule would follow them); the
// new file keeps the old one's permission bits, owner, group and extended
// attributes; only a user who may write the old file may replace it.
// Everything about the path is decided by Create(), before any data is made,
// from a folder the caller holds: the name is resolved once, relative to it,
// and the rest works relative to the folder it leads to.
//
// The new data goes to an unnamed temporary file beside the target, which
// Commit() links and renames over it (where unnamed files are not supported,
// to a named one that a SIGINT, SIGTERM, SIGHUP or SIGQUIT removes; every
// named one is locked while its run lives, so a later run removes it when a
// kill left it). Where nothing can be renamed there (a read-only folder, a
// bind-mounted file, another user's file in a sticky folder), the target has
// other hard links, or a new file could not keep its owner, group or
// extended attributes, the data is staged in $TMPDIR (else /tmp; trusted as
// the root's folders are, or refused), readable by this user alone, and
// Commit() copies it into the target in place (in_place_copy.h). Until
// Commit(), and on every failure before the new file is in place, the target
// stays exactly as it was and no temporary file remains.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/commit/temp_file.h"
#include "platform/failure.h"
#include "platform/unique_fd.h"

namespace platform {

class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile() { (void)Discard(); }

  // Prepares the replacement of `name` in the folder `dirFd` (a checked
  // folder the caller holds, shown as `dirPath` in messages). False, with
  // failure() set, when it may not or cannot be replaced: a link loop or a
  // link that may not be followed, a folder on the links' way that is not to
  // be trusted, a directory or other non-regular file, a file the user may
  // not write, a missing folder, no room for a temporary file.
  [[nodiscard]] bool Create(int dirFd, const std::string& dirPath, const std::string& name);

  // Descriptor to write the new contents to; -1 before Create().
  int fd() const { return temp_.fd(); }

  // The file that is replaced: the target with its symbolic links followed.
  const std::string& target() const { return target_; }

  // Syncs the new data and puts it in the target's place. False on any
  // failure, with failure() set; the target is then as it was, except after
  // a failed sync of the folder (the new file is in place but may not
  // survive a crash) or a failed copy in place that says so.
  [[nodiscard]] bool Commit();
  // The input the new data was made from, recorded on it at the commit
  // (source_record.h); none when empty.
  void SetSource(std::string inputPath) { source_ = std::move(inputPath); }

  // Drops the new data; the target stays as it was. False when a named
  // temporary file could not be removed: leftover() says which.
  bool Discard();

  // What a failed write to fd() is to be told as: the data file's, or the
  // staging folder's when the data is staged there.
  Failure WriteFailure(int error) const;

  const Failure& failure() const { return failure_; }
  const Failure& leftover() const { return leftover_; }

 private:
  bool Fail(std::string step, const std::string& path, int error);
  bool Locate(int dirFd, const std::string& dirPath, const std::string& name);
  bool MustRewriteInPlace() const;
  int CreateTemp(int dirFd, mode_t mode = 0666);  // 0 or errno
  bool KeepIdentity();
  bool CopyExtendedAttributes();
  bool OpenStaging();
  bool Stage();
  bool DropTemp();
  bool CommitBeside();
  bool CommitInPlace(int from);

  UniqueFd dir_;             // the target's folder, opened for reading
  std::string dirPath_;      // that folder, for messages
  std::string name_;         // the target's name in it
  std::string target_;       // dirPath_/name_
  UniqueFd staging_;         // $TMPDIR, once the data is staged there
  std::string stagingPath_;  // that folder
  std::string stagingShown_;  // the same, for messages: "$TMPDIR (path)"
  TempFile temp_;            // the new data
  int targetFd_ = -1;        // the existing target, opened for writing
  bool exists_ = false;
  bool inPlace_ = false;
  struct stat old_ {};
  Failure failure_;
  Failure leftover_;
  std::string source_;
};

}  // namespace platform
