/*
 * Puts a finished picture at a path by rename, so a reader there finds the old file or the whole
 * new one. CommitPicture opens the folder, checks the name, clears abandoned new files and encodes
 * into a fresh one; then it locks the folder, compares the data file's stamp and renames. The
 * steps share one Place, whose descriptor also carries the lock. Unless the rename succeeds, the
 * new file is unlinked.
 */
#include "viewer/picture_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "viewer/owned_file.h"

namespace viewer {
namespace {

std::string Reason() { return std::strerror(errno); }

// The folder, as a descriptor that every step below works from, and the name in it.
struct Place {
  int folder = -1;
  std::string name;
  ~Place() {
    if (folder >= 0) close(folder);
  }
};

bool OpenPlace(const std::string& path, Place& place, std::string& error) {
  const size_t slash = path.rfind('/');
  // "out/a.png" gives folder "out" and name "a.png", a bare "a.png" gives "."; "/a.png" needs its
  // own case because the part before its slash is empty.
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  place.name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (place.name.empty() || place.name == "." || place.name == "..") {
    error = "cannot write " + path + ": not a file name";
    return false;
  }
  place.folder = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (place.folder < 0) {
    error = "cannot write " + path + ": " + Reason();
    return false;
  }
  return true;
}

// Empty when the name is free or holds a file the picture may replace.
std::string WhyNotReplaceable(const Place& place) {
  struct stat info {};
  if (fstatat(place.folder, place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    // Any other failure to look counts as a refusal, since its reason is not empty.
    return errno == ENOENT ? std::string() : Reason();
  }
  return WhyNotOwnFile(info);
}

std::string NewFilePrefix(const Place& place) { return "." + place.name + ".new."; }

// New files that a viewer killed before its rename left: ".NAME.new.PID.N"
// of a process that is gone, and a regular file of the user's.
void RemoveLeftNewFiles(const Place& place) {
  // closedir also closes the descriptor behind the listing, so it gets a duplicate and
  // place.folder stays open for the later steps.
  const int listing = dup(place.folder);
  DIR* folder = listing >= 0 ? fdopendir(listing) : nullptr;
  if (folder == nullptr) {
    if (listing >= 0) close(listing);
    return;
  }
  const std::string prefix = NewFilePrefix(place);
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    char* end = nullptr;
    // For a.png, ".a.png.new.123.0" gives 123, with end at the dot before the 0. Only ESRCH proves
    // the process gone; EPERM means it exists under another user, so its file stays.
    const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
    struct stat info {};
    if (pid <= 0 || *end != '.' || (kill(pid_t(pid), 0) == 0 || errno != ESRCH)) continue;
    if (fstatat(place.folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && WhyNotOwnFile(info).empty()) {
      unlinkat(place.folder, name.c_str(), 0);
    }
  }
  closedir(folder);
}

// A new file beside the picture's name, never one that was there.
int MakeNewFile(const Place& place, std::string& name) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    name = NewFilePrefix(place) + std::to_string(getpid()) + "." + std::to_string(attempt);
    const int fd = openat(place.folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    // A taken name, even a dangling link, gives EEXIST and the next number is tried; any other
    // error is final and left in errno for the caller's message.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

PictureResult CommitPicture(const std::string& path, const Picture& picture, const std::string& dataFile,
                            const FileStamp& drawnFrom, std::string& error) {
  Place place;
  if (!OpenPlace(path, place, error)) return PictureResult::kFailed;
  if (const std::string why = WhyNotReplaceable(place); !why.empty()) {
    error = "will not replace " + path + ": it " + why;
    return PictureResult::kFailed;
  }
  RemoveLeftNewFiles(place);
  std::string newName;
  const int fd = MakeNewFile(place, newName);
  if (fd < 0) {
    error = "cannot write a new picture beside " + path + ": " + Reason();
    return PictureResult::kFailed;
  }
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) close(fd);
  const bool written = file != nullptr && WritePng(file, path, picture, error);
  // Runs even when encoding failed, as it also closes fd; a late write error may first show here.
  const bool closed = file != nullptr && std::fclose(file) == 0;
  if (!written || !closed) {
    if (written || file == nullptr) error = "cannot write " + path + ": " + Reason();
    unlinkat(place.folder, newName.c_str(), 0);
    return PictureResult::kFailed;
  }
  // The check and the rename as one step among the viewers of this folder.
  while (flock(place.folder, LOCK_EX) != 0 && errno == EINTR) {
  }
  PictureResult result = PictureResult::kWritten;
  // Compared only once the lock is held: a stamp checked earlier could go stale during the wait
  // for another viewer.
  if (!(StampOf(dataFile) == drawnFrom)) {
    result = PictureResult::kDataFileReplaced;
  } else if (const std::string why = WhyNotReplaceable(place); !why.empty()) {
    // Something else may have taken the name while the picture was being encoded, hence this
    // second look.
    error = "will not replace " + path + ": it " + why;
    result = PictureResult::kFailed;
  } else if (renameat(place.folder, newName.c_str(), place.folder, place.name.c_str()) != 0) {
    error = "cannot put the picture at " + path + ": " + Reason();
    result = PictureResult::kFailed;
  }
  if (result != PictureResult::kWritten) unlinkat(place.folder, newName.c_str(), 0);
  flock(place.folder, LOCK_UN);
  return result;
}

}  // namespace viewer
