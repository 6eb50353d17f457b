// Path resolution that another user of the machine cannot steer. A path is
// walked one name at a time from a directory descriptor, and a symbolic link
// is followed only where the kernel's protected-symlinks rule would follow
// it: outside a sticky folder that others may write, or when the link belongs
// to this user or to the folder's owner. (The converter follows the data
// path's links itself, so without this a link planted in a shared, sticky
// `etc` made a victim's run overwrite any file of the victim's, status 0.)
// Folders are trusted as ssh's strict modes trust them: owned by this user or
// root, not writable by others unless sticky, and writable by their group
// only when that is the owner's private group (private_group.h). A walk that
// trusts folders checks each one it holds, from "/" down and after links, on
// the descriptor it goes on from, so no folder can be swapped between the
// look and the use (another user exchanging two folders above the root or
// the viewer had made runs write over the victim's files and start the
// other user's program).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "platform/failure.h"
#include "platform/root/private_group.h"
#include "platform/unique_fd.h"

namespace platform {

struct ResolvedPath {
  UniqueFd dir;         // the folder that holds `name` (an O_PATH handle)
  std::string dirPath;  // that folder as a path, for messages and children
  std::string name;     // the last name: no symbolic link; it need not exist

  std::string Path() const;  // dirPath/name
};

enum class Folders { kAsFound, kTrusted };

// Resolves `path` (relative to `startDir`, whose path is `startPath`, when it
// is not absolute; AT_FDCWD and "" for the current directory), following at
// most 40 symbolic links, the last name's included, by the rule above. With
// Folders::kTrusted every folder the walk enters ("/" for an absolute path
// or link, each one below, each ".."; not `startDir` itself) must pass
// WhyFolderUntrusted. False, with `failure` set, when a folder on the way is
// missing or is no folder, a link may not be followed, or a folder is not
// to be trusted (its `reason` says why).
[[nodiscard]] bool ResolvePath(const std::string& path, ResolvedPath& out, Failure& failure, int startDir = AT_FDCWD,
                               const std::string& startPath = "", Folders folders = Folders::kAsFound);

// Opens the folder `path` names, by the same rule, with `flags` added to
// O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC (O_PATH when 0). With
// Folders::kTrusted the folder opened is checked too. -1 with `failure` set.
int OpenFolder(const std::string& path, int flags, std::string& shownPath, Failure& failure, int startDir = AT_FDCWD,
               const std::string& startPath = "", Folders folders = Folders::kAsFound);

// Why a folder with status `info` is not to be trusted; "" when it is.
std::string WhyFolderUntrusted(const struct stat& info);
std::string WhyFolderUntrusted(const struct stat& info, const AccountBook& accounts);

// Why a program file with status `info` is not to be run; "" when it may be:
// a regular file owned by this user or root that no one else may write, by
// the folders' rule for group write.
std::string WhyProgramUntrusted(const struct stat& info);
std::string WhyProgramUntrusted(const struct stat& info, const AccountBook& accounts);

}  // namespace platform
