/*
 * Stores the input's path on the open file as plain text, unresolved: "../a" under /w becomes
 * "/w/../a", and a relative path stays relative if getcwd fails.
 */
#include "platform/commit/source_record.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <climits>

namespace platform {

void RecordSource(int fd, const std::string& inputPath) {
  std::string path = inputPath;
  if (!path.empty() && path[0] != '/') {
    char folder[PATH_MAX];
    if (::getcwd(folder, sizeof folder) != nullptr) path = std::string(folder) + "/" + path;
  }
  if (::fsetxattr(fd, kSourceAttribute, path.data(), path.size(), 0) != 0) {
    (void)::fremovexattr(fd, kSourceAttribute);
  }
}

}  // namespace platform
