#include "platform/commit/abandoned_temps.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/commit/temp_file.h"
#include "platform/unique_fd.h"

namespace platform {

void RemoveAbandonedTemps(int dirFd, const std::string& prefix) {
  // The folder's entries read straight from its own descriptor, from the
  // start: its offset means nothing to the calls made through it. A copy
  // for a DIR stream took five system calls more (dup, fstat, two fcntl,
  // close) of the 122 an empty input made.
  if (::lseek(dirFd, 0, SEEK_SET) != 0) return;
  std::vector<std::string> candidates;
  alignas(dirent64) char entries[8192];
  for (;;) {
    const ssize_t got = ::getdents64(dirFd, entries, sizeof entries);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      const std::string name = entry->d_name;
      if (IsTempName(name, prefix)) candidates.push_back(name);
      at += entry->d_reclen;
    }
  }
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
