// Replaces the data file the way an in-place rewrite would appear to its
// users, but atomically. The path's symbolic links are followed and stay
// (only where the kernel's protected-symlinks rule would follow them); the
// new file keeps the old one's permission bits, owner, group and extended
// attributes; only a user who may write the old file may replace it.
// Everything about the path is decided by Create(), before any data is made,
// and the path is resolved once: the rest works relative to its folder.
//
// The new data goes to an unnamed temporary file beside the target, which
// Commit() links and renames over it (where unnamed files are not supported,
// to a named one that a SIGINT, SIGTERM, SIGHUP or SIGQUIT removes; every
// named one is locked while its run lives, so a later run removes it when a
// kill left it). Where nothing can be renamed there (a read-only folder, a
// bind-mounted file, another user's file in a sticky folder), the target has
// other hard links, or a new file could not keep its owner, group or
// extended attributes, the data is staged in $TMPDIR (else /tmp) and Commit()
// copies it into the target in place (in_place_copy.h). Until Commit(), and
// on every failure before the new file is in place, the target stays exactly
// as it was and no temporary file remains.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/failure.h"
#include "platform/unique_fd.h"

namespace platform {

class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile() { (void)Discard(); }

  // Prepares the replacement of `target`. False, with failure() set, when it
  // may not or cannot be replaced: a link loop or a link that may not be
  // followed, a directory or other non-regular file, a file the user may not
  // write, a missing folder, no room for a temporary file.
  [[nodiscard]] bool Create(const std::string& target);

  // Descriptor to write the new contents to; -1 before Create().
  int fd() const { return fd_; }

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

  const Failure& failure() const { return failure_; }
  const Failure& leftover() const { return leftover_; }

 private:
  bool Fail(std::string step, const std::string& path, int error);
  bool Locate(const std::string& target);
  bool MustRewriteInPlace() const;
  int CreateTemp(int dirFd);  // 0 or errno
  bool KeepIdentity();
  bool CopyExtendedAttributes();
  bool Stage();
  bool DropTemp();
  bool CommitBeside();
  bool CommitInPlace(int from);
  bool LinkUnnamed();

  UniqueFd dir_;             // the target's folder, opened for reading
  std::string dirPath_;      // that folder, for messages
  std::string name_;         // the target's name in it
  std::string target_;       // dirPath_/name_
  UniqueFd staging_;         // $TMPDIR, once the data is staged there
  std::string stagingPath_;
  std::string temp_;         // the temporary file's name, while it has one
  int tempDir_ = -1;         // the folder temp_ is in
  int tempSlot_ = -1;        // its registration for removal on signals
  int fd_ = -1;              // the new data
  int targetFd_ = -1;        // the existing target, opened for writing
  bool exists_ = false;
  bool unnamed_ = false;
  bool inPlace_ = false;
  struct stat old_ {};
  Failure failure_;
  Failure leftover_;
  std::string source_;
};

}  // namespace platform
