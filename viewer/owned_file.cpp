#include "viewer/owned_file.h"

#include <unistd.h>

namespace viewer {

std::string WhyNotOwnFile(const struct stat& info) {
  if (S_ISLNK(info.st_mode)) return "is a symbolic link";
  if (!S_ISREG(info.st_mode)) return "is not a regular file";
  if (info.st_uid != geteuid()) return "belongs to another user";
  if (info.st_nlink > 1) return "has other names (hard links)";  // 0: just removed, as a lock may be
  return {};
}

}  // namespace viewer
