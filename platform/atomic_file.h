// Replaces a file atomically: data goes to a new temporary file beside the
// target, and only Commit() puts it in the target's place. Until then, and on
// every failure, the target stays exactly as it was and the temporary file is
// removed (a process killed outright may leave one; its name never collides).
#pragma once

#include <string>

namespace platform {

class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile() { Discard(); }

  // Creates the temporary file for `target`. False when it cannot be created
  // (missing or read-only directory, ...).
  [[nodiscard]] bool Create(const std::string& target);

  // Descriptor to write the new contents to; -1 before Create().
  int fd() const { return fd_; }

  // Flushes the data to disk, closes it and renames it over the target.
  // False on any failure; the target is then untouched and the temporary gone.
  [[nodiscard]] bool Commit();

  // Drops the temporary file; the target stays as it was.
  void Discard();

 private:
  std::string target_;
  std::string temp_;
  int fd_ = -1;
};

}  // namespace platform
