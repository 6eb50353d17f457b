#include "platform/root/program_trust.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/root/safe_path.h"

namespace platform {

UniqueFd OpenTrustedProgram(int dirFd, const std::string& dirPath, const std::string& name, std::string& refusal) {
  refusal.clear();
  ResolvedPath where;
  Failure failure;
  if (!ResolvePath(name, where, failure, dirFd, dirPath, Folders::kTrusted)) {
    // A link that may not be followed or a folder not to be trusted is worth
    // a word; a missing program is not.
    if (!failure.reason.empty())
      refusal = (failure.step == "trust the folder" ? "the folder " : "") + failure.path + ": " + failure.reason;
    return UniqueFd();
  }
  UniqueFd program(::openat(where.dir.get(), where.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat file {};
  if (!program.valid() || ::fstat(program.get(), &file) != 0 || !S_ISREG(file.st_mode) ||
      ::faccessat(program.get(), "", X_OK, AT_EMPTY_PATH | AT_EACCESS) != 0)
    return UniqueFd();
  if (std::string why = WhyProgramUntrusted(file); !why.empty()) {
    refusal = where.Path() + ": " + why;
    return UniqueFd();
  }
  return program;
}

}  // namespace platform
