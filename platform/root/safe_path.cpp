#include "platform/root/safe_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <vector>

namespace platform {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel allows in one path

// Copied rather than assigned from literals: GCC 12 warns (-Wrestrict) about
// a short literal assigned to a string it cannot size.
const std::string kHere = ".";
const std::string kTop = "/";

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir == "/") return "/" + name;
  return dir + "/" + name;
}

std::string ParentOf(const std::string& dir) {
  if (dir.empty() || dir == ".") return "..";
  if (dir == "/") return "/";
  const size_t slash = dir.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : dir.substr(0, slash);
}

// The names of `path` in order, without empty ones and ".".
void PushNames(const std::string& path, std::deque<std::string>& names) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(at, slash - at);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    at = slash + 1;
  }
  names.insert(names.begin(), parts.begin(), parts.end());
}

bool MayFollow(const struct stat& folder, const struct stat& link) {
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

int OpenRoot() { return ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC); }

// The flags as constants where they can be: a fortified build sends an
// openat with flags it cannot see to another entry point.
int OpenDirectoryAt(int dir, const std::string& name, int flags) {
  if (flags == 0) return ::openat(dir, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  return ::openat(dir, name.c_str(), flags | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

std::string WhyUntrusted(const struct stat& info, uid_t self, const AccountBook& accounts);

// A folder the walk holds, with its status once it was needed.
struct Held {
  UniqueFd fd;
  std::string path;
  struct stat info {};
  bool measured = false;
  uid_t self = ::geteuid();  // asked once a walk
};

// Measures the folder just taken and, when folders are to be trusted,
// checks it; false with `failure` set.
bool Take(Held& held, Folders folders, Failure& failure) {
  held.measured = false;
  if (folders != Folders::kTrusted) return true;
  if (::fstat(held.fd.get(), &held.info) != 0) {
    failure = FailureOf("look up", held.path, errno);
    return false;
  }
  held.measured = true;
  if (std::string why = WhyUntrusted(held.info, held.self, SystemAccounts()); !why.empty()) {
    failure = FailureWithReason("trust the folder", held.path, why);
    return false;
  }
  return true;
}

}  // namespace

std::string ResolvedPath::Path() const { return Join(dirPath, name); }

bool ResolvePath(const std::string& path, ResolvedPath& out, Failure& failure, int startDir,
                 const std::string& startPath, Folders folders) {
  const bool absolute = !path.empty() && path[0] == '/';
  Held dir;
  dir.fd.Reset(absolute ? OpenRoot() : ::openat(startDir, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  dir.path = absolute ? "/" : startPath;
  if (!dir.fd.valid()) {
    failure = FailureOf("open the folder", absolute ? "/" : (startPath.empty() ? "." : startPath), errno);
    return false;
  }
  if (absolute && !Take(dir, folders, failure)) return false;
  std::deque<std::string> names;
  PushNames(path, names);
  int links = 0;
  std::string name = ".";
  while (!names.empty()) {
    name = std::move(names.front());
    names.pop_front();
    const bool last = names.empty();
    const std::string shown = Join(dir.path, name);
    if (name == "..") {
      UniqueFd up(::openat(dir.fd.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!up.valid()) {
        failure = FailureOf("open the folder", shown, errno);
        return false;
      }
      dir.fd = std::move(up);
      dir.path = ParentOf(dir.path);
      if (!Take(dir, folders, failure)) return false;
      name = kHere;
      continue;
    }
    // A folder on the way is taken at once; only what is not one (a link,
    // or a file that is in the way) and the last name are looked at first.
    if (!last) {
      UniqueFd down(::openat(dir.fd.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (down.valid()) {
        dir.fd = std::move(down);
        dir.path = shown;
        if (!Take(dir, folders, failure)) return false;
        name = kHere;
        continue;
      }
      if (errno != ENOTDIR) {
        failure = FailureOf("look up", shown, errno);
        return false;
      }
    }
    struct stat info {};
    if (::fstatat(dir.fd.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT && last) break;  // a name still to be made
      failure = FailureOf("look up", shown, errno);
      return false;
    }
    if (!S_ISLNK(info.st_mode)) {
      if (last) break;
      failure = FailureOf("open the folder", shown, ENOTDIR);
      return false;
    }
    if (!dir.measured && ::fstat(dir.fd.get(), &dir.info) != 0) {
      failure = FailureOf("look up", dir.path, errno);
      return false;
    }
    dir.measured = true;
    if (!MayFollow(dir.info, info)) {
      failure = FailureWithReason("follow the symbolic link", shown,
                                  "it belongs to another user, in a sticky folder that others may write");
      return false;
    }
    if (++links > kMaxLinks) {
      failure = FailureOf("follow the symbolic links of", absolute ? path : Join(startPath, path), ELOOP);
      return false;
    }
    std::vector<char> target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    const ssize_t n = ::readlinkat(dir.fd.get(), name.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) {
      failure = FailureOf("follow the symbolic link", shown, n < 0 ? errno : (n == 0 ? ENOENT : ENAMETOOLONG));
      return false;
    }
    const std::string next(target.data(), static_cast<size_t>(n));
    if (next[0] == '/') {
      dir.fd.Reset(OpenRoot());
      dir.path = kTop;
      if (!dir.fd.valid()) {
        failure = FailureOf("open the folder", "/", errno);
        return false;
      }
      if (!Take(dir, folders, failure)) return false;
    }
    PushNames(next, names);
    name = kHere;
  }
  out.dir = std::move(dir.fd);
  out.dirPath = std::move(dir.path);
  out.name = std::move(name);
  return true;
}

int OpenFolder(const std::string& path, int flags, std::string& shownPath, Failure& failure, int startDir,
               const std::string& startPath, Folders folders) {
  if (!path.empty() && path != "." && path != ".." && path.find('/') == std::string::npos) {
    // One name, as the root's own folders are: taken at once when it is a
    // folder; a link (or what is no folder) goes the long way below.
    Held folder;
    folder.path = Join(startPath, path);
    folder.fd.Reset(OpenDirectoryAt(startDir, path, flags));
    if (folder.fd.valid()) {
      shownPath = folder.path;
      return Take(folder, folders, failure) ? folder.fd.Release() : -1;
    }
    if (errno != ENOTDIR) {
      failure = FailureOf(errno == ENOENT ? "open the folder" : "look up", folder.path, errno);
      return -1;
    }
  }
  ResolvedPath where;
  if (!ResolvePath(path, where, failure, startDir, startPath, folders)) return -1;
  shownPath = where.name == "." ? where.dirPath : where.Path();
  if (shownPath.empty()) shownPath = kHere;
  Held folder;
  folder.fd.Reset(OpenDirectoryAt(where.dir.get(), where.name, flags));
  folder.path = shownPath;
  if (!folder.fd.valid()) {
    failure = FailureOf("open the folder", shownPath, errno);
    return -1;
  }
  // "." and ".." were taken by the walk.
  if (where.name != "." && where.name != ".." && !Take(folder, folders, failure)) return -1;
  return folder.fd.Release();
}

namespace {

// Whether anyone but the owner may write a file with status `info` through
// its group.
bool GroupLetsOthersWrite(const struct stat& info, const AccountBook& accounts) {
  return (info.st_mode & S_IWGRP) != 0 && !IsPrivateGroup(info.st_gid, info.st_uid, accounts);
}

const char* const kSharedGroup = "its group may write it and has other members";

std::string WhyUntrusted(const struct stat& info, uid_t self, const AccountBook& accounts) {
  if (info.st_uid != self && info.st_uid != 0) return "it belongs to another user";
  // The sticky bit keeps others' names out of what is theirs alone to change.
  if ((info.st_mode & S_ISVTX) != 0) return "";
  if ((info.st_mode & S_IWOTH) != 0) return "others may write it and it is not sticky";
  if (GroupLetsOthersWrite(info, accounts)) return kSharedGroup;
  return "";
}

}  // namespace

std::string WhyFolderUntrusted(const struct stat& info) { return WhyFolderUntrusted(info, SystemAccounts()); }

std::string WhyFolderUntrusted(const struct stat& info, const AccountBook& accounts) {
  return WhyUntrusted(info, ::geteuid(), accounts);
}

std::string WhyProgramUntrusted(const struct stat& info) { return WhyProgramUntrusted(info, SystemAccounts()); }

std::string WhyProgramUntrusted(const struct stat& info, const AccountBook& accounts) {
  if (info.st_uid != ::geteuid() && info.st_uid != 0) return "it belongs to another user";
  if ((info.st_mode & S_IWOTH) != 0) return "others may write it";
  if (GroupLetsOthersWrite(info, accounts)) return kSharedGroup;
  return "";
}

}  // namespace platform
