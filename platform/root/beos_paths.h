// Maps the fixed BeOS locations the converter uses onto an emulated root
// directory of this machine, chosen at run time like a Wine prefix:
//   1. $MESHVANE_BEOS_ROOT when set and not empty, used as it is;
//   2. for a program run from its build tree, that tree's beos-root, found
//      from the executable's own location (no path is compiled in);
//   3. otherwise the per-user root
//      ${XDG_DATA_HOME:-$HOME/.local/share}/meshvane/beos-root.
// Only PrepareBeosRoot() changes the disk, and only the per-user root.
#pragma once

#include <string>

#include "platform/failure.h"

namespace platform {

// The fixed BeOS locations, resolved under the emulated root at run time.
inline constexpr const char* kDataFilePath = "/boot/beos/etc/teapot.data";
inline constexpr const char* kViewerPath = "/boot/beos/apps/GLTeapot";

enum class RootOrigin { kEnvironment, kBuildTree, kPerUser, kNone };

struct BeosRootChoice {
  std::string path;  // never ends in '/'; "" is the machine's own "/"
  RootOrigin origin = RootOrigin::kNone;
};

// kNone (and an empty path) only when no root can be named: neither the
// variable nor a build tree nor an absolute home directory. A run chooses
// once and hands the choice on.
BeosRootChoice ChooseBeosRoot();
std::string BeosRoot();

// `beosPath` is an absolute BeOS path such as "/boot/beos/etc/teapot.data";
// the result is that path under the root.
std::string ResolveBeosPath(const BeosRootChoice& root, const char* beosPath);
std::string ResolveBeosPath(const char* beosPath);

// Makes the chosen root ready for a run. The per-user root gets its
// boot/beos/etc and boot/beos/apps on first use (private to the user), and
// boot/beos/apps/GLTeapot as a link to the viewer installed beside this
// program when there is one. Other roots are never changed. Then, before
// anything is written there, every folder from the root down to etc and apps
// must be one another user cannot have planted anything in (safe_path.h):
// owned by the user or root, not writable by others unless sticky, reached
// only through links that may be followed. False when no root can be named,
// the per-user root cannot be made, or a folder is not to be trusted; then
// `failure` says why where a file call or a check failed.
[[nodiscard]] bool PrepareBeosRoot(const BeosRootChoice& root, Failure& failure);
[[nodiscard]] bool PrepareBeosRoot();

// "PATH (where it came from)", for messages.
std::string DescribeBeosRoot(const BeosRootChoice& root);
std::string DescribeBeosRoot();

// When the chosen root has no usable boot/beos/etc: one line naming the root
// and how to choose another; "" otherwise.
std::string DescribeRootProblem(const BeosRootChoice& root);
std::string DescribeRootProblem();

}  // namespace platform
