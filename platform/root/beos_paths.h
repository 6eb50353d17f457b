// Maps the fixed BeOS locations the converter uses onto an emulated root
// directory of this machine, chosen at run time like a Wine prefix:
//   1. $MESHVANE_BEOS_ROOT when set and not empty, used as it is;
//   2. for a program run from its build tree, that tree's beos-root, found
//      from the executable's own location (no path is compiled in);
//   3. otherwise the per-user root
//      ${XDG_DATA_HOME:-$HOME/.local/share}/meshvane/beos-root.
// Only PrepareBeosRoot() changes the disk, and only the per-user root. It
// walks the root once and holds its etc and apps open: every later step of a
// run works relative to them, never from the root's path again, so no folder
// swapped in after the check is ever used.
#pragma once

#include <string>

#include "platform/failure.h"
#include "platform/unique_fd.h"

namespace platform {

// The fixed BeOS locations, resolved under the emulated root at run time.
inline constexpr const char* kDataFilePath = "/boot/beos/etc/teapot.data";
inline constexpr const char* kViewerPath = "/boot/beos/apps/GLTeapot";
// Their names in etc and apps.
inline constexpr const char* kDataFileName = "teapot.data";
inline constexpr const char* kViewerName = "GLTeapot";

enum class RootOrigin { kEnvironment, kBuildTree, kPerUser, kNone };

struct BeosRootChoice {
  std::string path;  // never ends in '/'; "" is the machine's own "/"
  RootOrigin origin = RootOrigin::kNone;
};

// kNone (and an empty path) only when no root can be named: neither the
// variable nor a build tree nor an absolute home directory. A run chooses
// once and hands the choice on.
BeosRootChoice ChooseBeosRoot();

// `beosPath` is an absolute BeOS path such as "/boot/beos/etc/teapot.data";
// the result is that path under the root, as a string for messages and
// programs: nothing is looked up.
std::string ResolveBeosPath(const BeosRootChoice& root, const char* beosPath);
std::string ResolveBeosPath(const char* beosPath);

// The root's etc and apps, as the one walk that checked them left them.
struct HeldRoot {
  UniqueFd etc;          // O_PATH handles
  UniqueFd apps;         // not valid when the root has no apps
  std::string etcPath;   // as the walk reached them, for messages only
  std::string appsPath;
  // Where the walk was stopped by a folder that is missing, is no folder or
  // cannot be reached (`blockedError`, 0 when it was not), for the hint.
  std::string blockedPath;
  int blockedError = 0;
  bool blockedUnmade = false;  // a folder of a per-user root that could not be made
};

// Makes the chosen root ready for a run and holds it. The per-user root gets
// its boot/beos/etc and boot/beos/apps on first use (private to the user),
// and boot/beos/apps/GLTeapot as a link to the viewer installed beside this
// program when there is one. Other roots are never changed. Every folder
// from "/" down to the root (after links) and on to etc and apps is opened
// once and must be one another user cannot have planted anything in
// (safe_path.h). False when no root can be named, the per-user root cannot
// be made, or a folder is missing or not to be trusted; then `failure` says
// why where a file call or a check failed.
[[nodiscard]] bool PrepareBeosRoot(const BeosRootChoice& root, HeldRoot& held, Failure& failure);

// "PATH (where it came from)", for messages.
std::string DescribeBeosRoot(const BeosRootChoice& root);
std::string DescribeBeosRoot();

// When the chosen root has no usable boot/beos/etc: one line naming the root,
// what is wrong (from what PrepareBeosRoot() found in `held`: the part that
// is missing or no folder, or the lacking permission to write in etc) and how
// to choose another; "" otherwise.
std::string DescribeRootProblem(const BeosRootChoice& root, const HeldRoot& held);

}  // namespace platform
