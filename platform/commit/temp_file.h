// Every temporary file of the converter, beside the data file or in the
// staging folder, is made, named and removed here, so none is left behind
// and none is taken for another's:
//   - an unnamed file (O_TMPFILE) where the file system has them, which the
//     kernel drops with its last descriptor; else a named one, created
//     exclusively under a fresh name;
//   - locked (flock) from before it has a name until its run ends, so the
//     next run's sweep (abandoned_temps.h) removes only what SIGKILL or a
//     power cut left (23 MB seen left by one killed run);
//   - while named, registered for removal on SIGINT, SIGTERM, SIGHUP and
//     SIGQUIT (temp_cleanup.h).
#pragma once

#include <sys/types.h>

#include <string>

namespace platform {

// The names our temporary files for `target` (a base name) start with.
std::string TempPrefixFor(const std::string& target);

// Whether `name` is one of ours: `prefix`, a process id, "." and a number.
bool IsTempName(const std::string& name, const std::string& prefix);

class TempFile {
 public:
  TempFile() = default;
  ~TempFile() { (void)Remove(); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Creates a locked file, open for reading and writing, in the folder
  // `dirFd` with `mode` (less the umask); its names start with `prefix`.
  // 0, or the errno of what failed.
  [[nodiscard]] int Create(int dirFd, const std::string& prefix, mode_t mode);

  // Gives an unnamed file a name in its folder (a named one keeps its own).
  // 0, or the errno of the link that failed.
  [[nodiscard]] int Name();

  // The name was renamed over another file and is no longer ours: the file
  // is closed (its data was synced) and only forgotten.
  void Placed();

  // Closes the file and removes its name, if it has one. 0, or the errno of
  // the removal that failed (the name is forgotten all the same).
  int Remove();

  int fd() const { return fd_; }
  int dirFd() const { return dirFd_; }
  bool named() const { return !name_.empty(); }
  const std::string& name() const { return name_; }

 private:
  void Forget();

  int fd_ = -1;
  int dirFd_ = -1;  // the folder it is in, not ours to close
  std::string prefix_;
  std::string name_;  // "" while it has none
  int slot_ = -1;     // its registration for removal on signals
};

}  // namespace platform
