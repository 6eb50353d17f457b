#include "platform/root/beos_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "platform/root/safe_path.h"

// Where `make install` puts the viewer, relative to the installed program's
// directory (for example "../libexec/meshvane/GLTeapot").
#ifndef MESHVANE_INSTALLED_VIEWER
#error "the build must define MESHVANE_INSTALLED_VIEWER"
#endif

namespace platform {
namespace {

constexpr std::string_view kBuildRoot = "/beos-root";  // beside the converter
constexpr std::string_view kAppsInRoot = "/boot/beos/apps";

std::string WithoutTrailingSlashes(std::string path) {
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;  // "/" becomes "", the root of its own
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The directory of the running executable, links resolved; "" when unknown.
std::string ExecutableDirectory() {
  std::string buffer(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return {};
  buffer.resize(static_cast<size_t>(n));
  return DirectoryOf(buffer);
}

// A build tree holds CMakeCache.txt beside the converter and its beos-root;
// the viewer is built into that root's boot/beos/apps.
std::string BuildTreeRoot(const std::string& exeDir) {
  if (exeDir.empty()) return {};
  const std::string beside = exeDir + std::string(kBuildRoot);
  if (Exists(exeDir + "/CMakeCache.txt") && IsDirectory(beside)) return beside;
  if (exeDir.size() > kAppsInRoot.size() && exeDir.ends_with(kAppsInRoot)) {
    const std::string root = exeDir.substr(0, exeDir.size() - kAppsInRoot.size());
    const std::string tree = DirectoryOf(root);
    if (root.ends_with(kBuildRoot) && Exists(tree + "/CMakeCache.txt")) return root;
  }
  return {};
}

std::string PerUserRoot() {
  // Only an absolute XDG_DATA_HOME counts; a relative one is to be ignored.
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (dataHome != nullptr && dataHome[0] == '/') {
    base = dataHome;
  } else {
    // A relative HOME names a different folder from every other directory.
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return {};
    base = WithoutTrailingSlashes(home) + "/.local/share";
  }
  return WithoutTrailingSlashes(base) + "/meshvane/beos-root";
}

// mkdir -p, new folders private to the user as the XDG layout asks; false
// with `failure` naming the folder that could not be made.
bool MakeDirectories(const std::string& path, Failure& failure) {
  if (path.empty() || IsDirectory(path)) return true;
  if (!MakeDirectories(DirectoryOf(path), failure)) return false;
  if (::mkdir(path.c_str(), 0700) == 0 || (errno == EEXIST && IsDirectory(path))) return true;
  failure = FailureOf("make the folder", path, errno);
  return false;
}

// Points the viewer entry of the held `apps` at `target` unless something
// other than a link of ours is there; the new link is renamed into place so
// no run sees it missing.
void LinkViewer(int apps, const std::string& target) {
  struct stat st {};
  if (::fstatat(apps, kViewerName, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISLNK(st.st_mode)) return;  // the user's own viewer
    std::string current(4096, '\0');
    const ssize_t n = ::readlinkat(apps, kViewerName, current.data(), current.size());
    if (n > 0 && current.substr(0, static_cast<size_t>(n)) == target) return;
  }
  const std::string temp = std::string(kViewerName) + ".new." + std::to_string(::getpid());
  ::unlinkat(apps, temp.c_str(), 0);
  if (::symlinkat(target.c_str(), apps, temp.c_str()) != 0) return;
  if (::renameat(apps, temp.c_str(), apps, kViewerName) != 0) ::unlinkat(apps, temp.c_str(), 0);
}

// Notes where a walk was stopped, for the hint: `shown` is the part in the
// way. Only what stays so is the root's problem; a call that failed once (an
// I/O error) is told by the failure's own line.
bool Blocked(HeldRoot& held, const Failure& failure, const std::string& shown) {
  const int e = failure.error;
  if (failure.reason.empty() && (e == ENOENT || e == ENOTDIR || e == EACCES || e == ELOOP || e == ENAMETOOLONG)) {
    held.blockedPath = shown;
    held.blockedError = failure.error;
  }
  return false;
}

// One walk: "/" down to the root, then boot, beos, etc and apps (when
// there), each folder opened once and trusted (safe_path.h). Paths in
// failures are as the walk reached them; the hint names the fixed part by
// the root's own path.
bool WalkRoot(const std::string& root, HeldRoot& held, Failure& failure) {
  held = HeldRoot();
  std::string shown;
  UniqueFd dir(OpenFolder(root.empty() ? "/" : root, 0, shown, failure, AT_FDCWD, "", Folders::kTrusted));
  if (!dir.valid()) return Blocked(held, failure, failure.path);
  std::string named = root;
  for (const char* name : {"boot", "beos"}) {
    std::string next;
    named += std::string("/") + name;
    dir.Reset(OpenFolder(name, 0, next, failure, dir.get(), shown, Folders::kTrusted));
    if (!dir.valid()) return Blocked(held, failure, named);
    shown = next;
  }
  held.etc.Reset(OpenFolder("etc", 0, held.etcPath, failure, dir.get(), shown, Folders::kTrusted));
  if (!held.etc.valid()) return Blocked(held, failure, named + "/etc");
  Failure missing;
  held.apps.Reset(OpenFolder("apps", 0, held.appsPath, missing, dir.get(), shown, Folders::kTrusted));
  // A root without apps simply has no viewer.
  if (!held.apps.valid() && !(missing.error == ENOENT && missing.reason.empty())) {
    failure = missing;
    return false;
  }
  return true;
}

}  // namespace

BeosRootChoice ChooseBeosRoot() {
  const char* fromEnv = std::getenv("MESHVANE_BEOS_ROOT");
  if (fromEnv != nullptr && fromEnv[0] != '\0') return {WithoutTrailingSlashes(fromEnv), RootOrigin::kEnvironment};
  if (std::string build = BuildTreeRoot(ExecutableDirectory()); !build.empty())
    return {std::move(build), RootOrigin::kBuildTree};
  if (std::string perUser = PerUserRoot(); !perUser.empty()) return {std::move(perUser), RootOrigin::kPerUser};
  return {};
}

std::string ResolveBeosPath(const BeosRootChoice& root, const char* beosPath) { return root.path + beosPath; }

std::string ResolveBeosPath(const char* beosPath) { return ResolveBeosPath(ChooseBeosRoot(), beosPath); }

bool PrepareBeosRoot(const BeosRootChoice& root, HeldRoot& held, Failure& failure) {
  if (root.origin == RootOrigin::kNone) return false;
  const bool walked = WalkRoot(root.path, held, failure);
  if (root.origin != RootOrigin::kPerUser) return walked;
  if (!walked || !held.apps.valid()) {
    // Made on first use, then walked again: what is held is what was checked.
    if (held.blockedError == 0 && !held.etc.valid()) return false;
    if (!MakeDirectories(root.path + "/boot/beos/etc", failure) ||
        !MakeDirectories(root.path + "/boot/beos/apps", failure)) {
      // The hint names what is in the way: a file where a folder should be,
      // or a folder that could not be made (its reason on the failure's line).
      held.blockedPath = failure.path;
      if (failure.error == EEXIST) {
        held.blockedError = ENOTDIR;
        failure = Failure();
      } else {
        held.blockedError = failure.error;
        held.blockedUnmade = true;
      }
      return false;
    }
    if (!WalkRoot(root.path, held, failure)) return false;
  }
  const std::string exeDir = ExecutableDirectory();
  if (!exeDir.empty() && held.apps.valid()) {
    const std::string viewer = (std::filesystem::path(exeDir) / MESHVANE_INSTALLED_VIEWER).lexically_normal();
    if (::access(viewer.c_str(), X_OK) == 0) LinkViewer(held.apps.get(), viewer);
  }
  return true;
}

std::string DescribeBeosRoot() { return DescribeBeosRoot(ChooseBeosRoot()); }

std::string DescribeBeosRoot(const BeosRootChoice& root) {
  const std::string shown = root.path.empty() ? "/" : root.path;
  switch (root.origin) {
    case RootOrigin::kEnvironment:
      return shown + " (from MESHVANE_BEOS_ROOT)";
    case RootOrigin::kBuildTree:
      return shown + " (the build tree's)";
    case RootOrigin::kPerUser:
      return shown + " (the per-user root)";
    case RootOrigin::kNone:
      break;
  }
  return "none (neither MESHVANE_BEOS_ROOT nor an absolute HOME is set)";
}

std::string DescribeRootProblem(const BeosRootChoice& root, const HeldRoot& held) {
  if (root.origin == RootOrigin::kNone)
    return "\tno emulated BeOS root: HOME is not set or not absolute; set MESHVANE_BEOS_ROOT to a directory that holds boot/beos/etc\n";
  const std::string etc = root.path + "/boot/beos/etc";
  std::string why;
  if (held.blockedUnmade) {
    why = held.blockedPath + " cannot be made";
  } else if (held.blockedError == ENOENT) {
    why = held.blockedPath + " is missing";
  } else if (held.blockedError == ENOTDIR) {
    why = held.blockedPath + " is not a folder";
  } else if (held.blockedError != 0) {
    why = "cannot reach " + etc + ": " + std::strerror(held.blockedError);
  } else if (held.etc.valid() && ::faccessat(held.etc.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
    why = "you may not write in " + etc + " (" + std::strerror(errno) + ")";
  }
  if (why.empty()) return {};
  return "\tthe emulated BeOS root " + DescribeBeosRoot(root) + " is not usable: " + why +
         "; set MESHVANE_BEOS_ROOT to a directory that holds boot/beos/etc\n";
}

}  // namespace platform
