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

}  // namespace

std::string ResolvedPath::Path() const { return Join(dirPath, name); }

bool ResolvePath(const std::string& path, ResolvedPath& out, Failure& failure, int startDir,
                 const std::string& startPath) {
  const bool absolute = !path.empty() && path[0] == '/';
  UniqueFd dir(absolute ? OpenRoot() : ::openat(startDir, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  std::string dirPath = absolute ? "/" : startPath;
  if (!dir.valid()) {
    failure = FailureOf("open the folder", absolute ? "/" : (startPath.empty() ? "." : startPath), errno);
    return false;
  }
  std::deque<std::string> names;
  PushNames(path, names);
  int links = 0;
  std::string name = ".";
  while (!names.empty()) {
    name = std::move(names.front());
    names.pop_front();
    const bool last = names.empty();
    const std::string shown = Join(dirPath, name);
    if (name == "..") {
      UniqueFd up(::openat(dir.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!up.valid()) {
        failure = FailureOf("open the folder", shown, errno);
        return false;
      }
      dir = std::move(up);
      dirPath = ParentOf(dirPath);
      name = kHere;
      continue;
    }
    struct stat info {};
    if (::fstatat(dir.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT && last) break;  // a name still to be made
      failure = FailureOf("look up", shown, errno);
      return false;
    }
    if (S_ISLNK(info.st_mode)) {
      struct stat folder {};
      if (::fstat(dir.get(), &folder) != 0) {
        failure = FailureOf("look up", dirPath, errno);
        return false;
      }
      if (!MayFollow(folder, info)) {
        failure = FailureWithReason("follow the symbolic link", shown,
                                    "it belongs to another user, in a sticky folder that others may write");
        return false;
      }
      if (++links > kMaxLinks) {
        failure = FailureOf("follow the symbolic links of", path, ELOOP);
        return false;
      }
      std::vector<char> target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
      const ssize_t n = ::readlinkat(dir.get(), name.c_str(), target.data(), target.size());
      if (n <= 0 || static_cast<size_t>(n) >= target.size()) {
        failure = FailureOf("follow the symbolic link", shown, n < 0 ? errno : (n == 0 ? ENOENT : ENAMETOOLONG));
        return false;
      }
      const std::string next(target.data(), static_cast<size_t>(n));
      if (next[0] == '/') {
        dir.Reset(OpenRoot());
        dirPath = kTop;
        if (!dir.valid()) {
          failure = FailureOf("open the folder", "/", errno);
          return false;
        }
      }
      PushNames(next, names);
      name = kHere;
      continue;
    }
    if (last) break;
    UniqueFd down(::openat(dir.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!down.valid()) {
      failure = FailureOf("open the folder", shown, errno);
      return false;
    }
    dir = std::move(down);
    dirPath = shown;
    name = kHere;
  }
  out.dir = std::move(dir);
  out.dirPath = std::move(dirPath);
  out.name = std::move(name);
  return true;
}

int OpenFolder(const std::string& path, int flags, std::string& shownPath, Failure& failure, int startDir,
               const std::string& startPath) {
  ResolvedPath where;
  if (!ResolvePath(path, where, failure, startDir, startPath)) return -1;
  shownPath = where.name == "." ? where.dirPath : where.Path();
  if (shownPath.empty()) shownPath = kHere;
  const int fd = ::openat(where.dir.get(), where.name.c_str(),
                          (flags == 0 ? O_PATH : flags) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) failure = FailureOf("open the folder", shownPath, errno);
  return fd;
}

std::string WhyFolderUntrusted(const struct stat& info) {
  if (info.st_uid != ::geteuid() && info.st_uid != 0) return "it belongs to another user";
  if ((info.st_mode & S_IWOTH) != 0 && (info.st_mode & S_ISVTX) == 0)
    return "others may write it and it is not sticky";
  return "";
}

std::string WhyProgramUntrusted(const struct stat& info) {
  if (info.st_uid != ::geteuid() && info.st_uid != 0) return "it belongs to another user";
  if ((info.st_mode & S_IWOTH) != 0) return "others may write it";
  return "";
}

}  // namespace platform
