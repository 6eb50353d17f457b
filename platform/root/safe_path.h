// Path resolution that another user of the machine cannot steer. A path is
// walked one name at a time from a directory descriptor, and a symbolic link
// is followed only where the kernel's protected-symlinks rule would follow
// it: outside a sticky folder that others may write, or when the link belongs
// to this user or to the folder's owner. (The converter follows the data
// path's links itself, so without this a link planted in a shared, sticky
// `etc` made a victim's run overwrite any file of the victim's, status 0.)
// Folders are trusted as ssh's strict modes trust them: owned by this user or
// root, and not writable by others unless sticky; group write is the owner's
// own choice (a umask of 002) and stays allowed.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "platform/failure.h"
#include "platform/unique_fd.h"

namespace platform {

struct ResolvedPath {
  UniqueFd dir;         // the folder that holds `name` (an O_PATH handle)
  std::string dirPath;  // that folder as a path, for messages and children
  std::string name;     // the last name: no symbolic link; it need not exist

  std::string Path() const;  // dirPath/name
};

// Resolves `path` (relative to `startDir`, whose path is `startPath`, when it
// is not absolute; AT_FDCWD and "" for the current directory), following at
// most 40 symbolic links, the last name's included, by the rule above. False,
// with `failure` set, when a folder on the way is missing or is no folder, or
// a link may not be followed.
[[nodiscard]] bool ResolvePath(const std::string& path, ResolvedPath& out, Failure& failure, int startDir = AT_FDCWD,
                               const std::string& startPath = "");

// Opens the folder `path` names, by the same rule, with `flags` added to
// O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC (O_PATH when 0). -1 with `failure` set.
int OpenFolder(const std::string& path, int flags, std::string& shownPath, Failure& failure, int startDir = AT_FDCWD,
               const std::string& startPath = "");

// Why a folder with status `info` is not to be trusted; "" when it is.
std::string WhyFolderUntrusted(const struct stat& info);

// Why a program file with status `info` is not to be run; "" when it may be:
// owned by this user or root and not writable by others.
std::string WhyProgramUntrusted(const struct stat& info);

}  // namespace platform
