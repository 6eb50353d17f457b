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
    if (IsTempName(name, prefix)) candidates.push_back(name);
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
