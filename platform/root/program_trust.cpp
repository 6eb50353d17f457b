#include "platform/root/program_trust.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/root/safe_path.h"

namespace platform {

bool FindTrustedProgram(const std::string& path, std::string& program, std::string& refusal) {
  refusal.clear();
  ResolvedPath where;
  Failure failure;
  if (!ResolvePath(path, where, failure)) {
    // A link that may not be followed is worth a word; a missing one is not.
    if (!failure.reason.empty()) refusal = failure.path + ": " + failure.reason;
    return false;
  }
  struct stat file {}, folder {};
  if (::fstatat(where.dir.get(), where.name.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(file.st_mode) ||
      ::faccessat(where.dir.get(), where.name.c_str(), X_OK, AT_EACCESS) != 0)
    return false;
  if (std::string why = WhyProgramUntrusted(file); !why.empty()) {
    refusal = where.Path() + ": " + why;
    return false;
  }
  if (::fstat(where.dir.get(), &folder) != 0) return false;
  if (std::string why = WhyFolderUntrusted(folder); !why.empty()) {
    refusal = "its folder " + where.dirPath + ": " + why;
    return false;
  }
  // Started by the name it was asked for, as a shell line would: every link
  // on the way lies where no other user may change it.
  program = path;
  return true;
}

}  // namespace platform
