#include "platform/beos_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "platform/safe_path.h"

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

// Points `link` at `target` unless something other than a link of ours is
// there; the new link is renamed into place so no run sees it missing.
void LinkViewer(const std::string& link, const std::string& target) {
  struct stat st {};
  if (::lstat(link.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) return;  // the user's own viewer
    std::string current(4096, '\0');
    const ssize_t n = ::readlink(link.c_str(), current.data(), current.size());
    if (n > 0 && current.substr(0, static_cast<size_t>(n)) == target) return;
  }
  const std::string temp = link + ".new." + std::to_string(::getpid());
  ::unlink(temp.c_str());
  if (::symlink(target.c_str(), temp.c_str()) != 0) return;
  if (::rename(temp.c_str(), link.c_str()) != 0) ::unlink(temp.c_str());
}

// Checks the folder open at `fd` (shown as `shown`); false with `failure`.
bool CheckFolder(int fd, const std::string& shown, Failure& failure) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    failure = FailureOf("look up", shown, errno);
    return false;
  }
  const std::string why = WhyFolderUntrusted(info);
  if (why.empty()) return true;
  failure = FailureWithReason("trust the folder", shown, why);
  return false;
}

// The root, boot, beos, etc and apps (when there), each trusted.
bool CheckRootFolders(const std::string& root, Failure& failure) {
  std::string shown;
  UniqueFd dir(OpenFolder(root.empty() ? "/" : root, 0, shown, failure));
  if (!dir.valid() || !CheckFolder(dir.get(), shown, failure)) return false;
  for (const char* name : {"boot", "beos"}) {
    std::string next;
    dir.Reset(OpenFolder(name, 0, next, failure, dir.get(), shown));
    if (!dir.valid() || !CheckFolder(dir.get(), next, failure)) return false;
    shown = next;
  }
  for (const char* name : {"etc", "apps"}) {
    std::string leaf;
    Failure missing;
    UniqueFd folder(OpenFolder(name, 0, leaf, missing, dir.get(), shown));
    // A root without apps simply has no viewer.
    if (!folder.valid() && missing.error == ENOENT && std::string_view(name) == "apps") continue;
    if (!folder.valid()) {
      failure = missing;
      return false;
    }
    if (!CheckFolder(folder.get(), leaf, failure)) return false;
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

std::string BeosRoot() { return ChooseBeosRoot().path; }

std::string ResolveBeosPath(const BeosRootChoice& root, const char* beosPath) { return root.path + beosPath; }

std::string ResolveBeosPath(const char* beosPath) { return ResolveBeosPath(ChooseBeosRoot(), beosPath); }

bool PrepareBeosRoot(const BeosRootChoice& root, Failure& failure) {
  if (root.origin == RootOrigin::kNone) return false;
  if (root.origin == RootOrigin::kPerUser) {
    if (!MakeDirectories(root.path + "/boot/beos/etc", failure) ||
        !MakeDirectories(root.path + "/boot/beos/apps", failure))
      return false;
  }
  if (!CheckRootFolders(root.path, failure)) return false;
  if (root.origin == RootOrigin::kPerUser) {
    const std::string exeDir = ExecutableDirectory();
    if (!exeDir.empty()) {
      const std::string viewer = (std::filesystem::path(exeDir) / MESHVANE_INSTALLED_VIEWER).lexically_normal();
      if (::access(viewer.c_str(), X_OK) == 0) LinkViewer(root.path + "/boot/beos/apps/GLTeapot", viewer);
    }
  }
  return true;
}

bool PrepareBeosRoot() {
  Failure ignored;
  return PrepareBeosRoot(ChooseBeosRoot(), ignored);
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

namespace {

// Why `etc` cannot take the data file, by its real cause: the first part of
// the path that is missing (or, in a root made on first use, that could not
// be made), or that is no folder, or the permission that is lacking. "" when
// it can.
std::string WhyNotUsable(const std::string& etc, bool madeOnUse) {
  struct stat st {};
  if (::stat(etc.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) return etc + " is not a folder";
    if (::access(etc.c_str(), W_OK | X_OK) == 0) return {};
    return "you may not write in " + etc + " (" + std::strerror(errno) + ")";
  }
  const int error = errno;
  if (error != ENOENT && error != ENOTDIR) return "cannot reach " + etc + ": " + std::strerror(error);
  // Up the path to the part that stands in the way: the first that is
  // missing, or the file in place of a folder.
  std::string blocked = etc;
  for (std::string up = DirectoryOf(etc); !up.empty(); up = DirectoryOf(up)) {
    if (::stat(up.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return up + " is not a folder";
      break;
    }
    if (errno != ENOENT && errno != ENOTDIR) return "cannot reach " + up + ": " + std::strerror(errno);
    blocked = up;
  }
  return blocked + (madeOnUse ? " cannot be made" : " is missing");
}

}  // namespace

std::string DescribeRootProblem() { return DescribeRootProblem(ChooseBeosRoot()); }

std::string DescribeRootProblem(const BeosRootChoice& root) {
  if (root.origin == RootOrigin::kNone)
    return "\tno emulated BeOS root: HOME is not set or not absolute; set MESHVANE_BEOS_ROOT to a directory that holds boot/beos/etc\n";
  const std::string why = WhyNotUsable(root.path + "/boot/beos/etc", root.origin == RootOrigin::kPerUser);
  if (why.empty()) return {};
  return "\tthe emulated BeOS root " + DescribeBeosRoot(root) + " is not usable: " + why +
         "; set MESHVANE_BEOS_ROOT to a directory that holds boot/beos/etc\n";
}

}  // namespace platform
