// A system-call fault injector, loaded with LD_PRELOAD into the converter.
// It counts the calls of each file function that touch the paths under
// $MESHVANE_FAULT_SCOPE (colon-separated prefixes; descriptors count once
// they were opened on such a path), and can make one of them fail:
//
//   MESHVANE_FAULT=<function>:<n>:<kind>   the n-th counted call (from 1);
//                                          several, separated by commas
//     kind: an errno number (the call fails with it and does nothing),
//           "short" (a read or write moves half the bytes asked for),
//           "shrink" (before a pread, the file is cut to the read's offset),
//           "stop" (the process pauses itself with SIGSTOP before the call,
//           so a test can kill it or send it a signal at exactly that
//           point, then let it go on with SIGCONT).
//   MESHVANE_NO_TMPFILE=1                  open with O_TMPFILE fails with
//                                          EOPNOTSUPP, as on file systems
//                                          without unnamed files; any other
//                                          number: with that errno
//   MESHVANE_FAULT_LOG=<file>              each counted call as a line
//     "<function> <n> <path>", in order; the faulted one is marked "FAULT".
//
// Functions share one name across their variants (open, open64, openat and
// openat64 are all "open"; rename and renameat "rename"). A *at call's path
// is taken relative to the folder its descriptor names.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// A descriptor numbered 1024 or higher is not tracked, so calls on it are neither counted nor
// faulted.
constexpr int kMaxFds = 1024;
constexpr int kPathMax = 1024;
// Being static, the table starts zeroed, with every descriptor out of scope. Only OpenCommon
// enters paths, so a descriptor made by dup or inherited from another program stays out of scope.
char fdPaths[kMaxFds][kPathMax];  // "" for descriptors out of scope

template <typename F>
F Real(F& slot, const char* name) {
  // RTLD_NEXT finds the definition that follows this library in the search order. A default lookup
  // could return the wrapper itself, which would then call itself without end. The slot is a
  // static of the caller, so later calls reuse the address.
  if (slot == nullptr) slot = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
  return slot;
}

// The match is a plain string prefix on the path as given: "/tmp/a" covers "/tmp/a/x" and also
// "/tmp/ab", and a relative path does not match an absolute prefix.
bool InScope(const char* path) {
  const char* scope = getenv("MESHVANE_FAULT_SCOPE");
  if (path == nullptr || scope == nullptr || scope[0] == '\0') return false;
  while (*scope != '\0') {
    const char* end = strchr(scope, ':');
    size_t len = end != nullptr ? size_t(end - scope) : strlen(scope);
    // An empty piece, as in "/a::/b", is passed over; comparing zero characters would match every
    // path.
    if (len > 0 && strncmp(path, scope, len) == 0) return true;
    if (end == nullptr) break;
    scope = end + 1;
  }
  return false;
}

// The result points into the table, so it holds only until the descriptor is tracked anew or
// untracked.
const char* FdPath(int fd) { return (fd >= 0 && fd < kMaxFds && fdPaths[fd][0] != '\0') ? fdPaths[fd] : nullptr; }

void Track(int fd, const char* path, bool unnamed) {
  if (fd < 0 || fd >= kMaxFds) return;
  if (unnamed) {
    // For an unnamed file the path given is its folder. The limit of 1000 characters leaves room
    // for the 10 of the suffix and the terminator within 1024.
    snprintf(fdPaths[fd], kPathMax, "%.1000s/(unnamed)", path);
  } else {
    snprintf(fdPaths[fd], kPathMax, "%s", path);
  }
}

void Untrack(int fd) {
  if (fd >= 0 && fd < kMaxFds) fdPaths[fd][0] = '\0';
}

struct Counter {
  const char* name;
  int calls;
};
// A name must have a row here to be counted, since Count ignores names it does not find. The
// numbers live as long as the process image: a forked child goes on from its parent's values, and
// an exec starts again from 0.
Counter counters[] = {{"open", 0},  {"close", 0},   {"pread", 0},   {"read", 0},      {"write", 0},
                      {"pwrite", 0}, {"fsync", 0},   {"fstat", 0},   {"lstat", 0},     {"stat", 0},
                      {"readlink", 0}, {"linkat", 0}, {"rename", 0},  {"unlink", 0},    {"ftruncate", 0},
                      {"fchmod", 0}, {"fchown", 0},  {"flistxattr", 0}, {"fgetxattr", 0}, {"fsetxattr", 0},
                      {"statx", 0}, {"fstatat", 0}, {"flock", 0}, {"fallocate", 0}};

// The wrappers act on these values: kShort matters only to the reads and writes, kShrink only to
// pread. Elsewhere such a call is logged as faulted but carried out unchanged. "stop" has no value
// because Count deals with it itself.
enum class Fault { kNone, kErrno, kShort, kShrink };
struct Decision {
  Fault fault = Fault::kNone;
  int error = 0;
};

void Log(const char* name, int n, const char* path, bool faulted) {
  const char* file = getenv("MESHVANE_FAULT_LOG");
  if (file == nullptr) return;
  static int (*realOpen)(const char*, int, ...) = nullptr;
  static ssize_t (*realWrite)(int, const void*, size_t) = nullptr;
  static int (*realClose)(int) = nullptr;
  // The real functions are used throughout, so logging is not counted and cannot lead back into
  // Log. Opening with O_APPEND for each line lets several processes add to one file.
  int fd = Real(realOpen, "open")(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char line[kPathMax + 64];
  int len = snprintf(line, sizeof line, "%s %d %s%s\n", name, n, path, faulted ? " FAULT" : "");
  // snprintf returns the length the whole line would have needed, which may exceed the buffer of
  // 1088 bytes, so the write is held to the 1087 characters that can be there.
  if (len > 0) (void)Real(realWrite, "write")(fd, line, size_t(len) < sizeof line ? size_t(len) : sizeof line - 1);
  Real(realClose, "close")(fd);
}

// Counts a call of `name` on `path` (nullptr: out of scope) and says whether
// to fault it.
Decision Count(const char* name, const char* path) {
  Decision decision;
  // Calls out of scope return before the counter moves, so they do not shift the numbers that a
  // test names.
  if (path == nullptr) return decision;
  Counter* counter = nullptr;
  for (Counter& c : counters)
    if (strcmp(c.name, name) == 0) counter = &c;
  if (counter == nullptr) return decision;
  const int n = ++counter->calls;
  // Entries separated by commas; the first that names this call decides.
  for (const char* spec = getenv("MESHVANE_FAULT"); spec != nullptr && *spec != '\0' && decision.fault == Fault::kNone;) {
    const char* end = strchr(spec, ',');
    const size_t len = end != nullptr ? size_t(end - spec) : strlen(spec);
    const char* colon = static_cast<const char*>(memchr(spec, ':', len));
    // The lengths are compared first, so "read" does not match an entry for "readlink". In
    // "write:2:28" the colon is at 5, the length of "write", and atoi reads "2:28" as 2, so the
    // second write matches.
    if (colon != nullptr && size_t(colon - spec) == strlen(name) && strncmp(spec, name, strlen(name)) == 0 &&
        atoi(colon + 1) == n) {
      // The search is limited to what is left of this entry, 4 characters in "write:2:28", so that
      // a colon in the next entry is not taken for this one's.
      const char* kind = static_cast<const char*>(memchr(colon + 1, ':', len - size_t(colon + 1 - spec)));
      // An entry without a kind, such as "fsync:1", fails with errno 5, which is EIO on Linux.
      kind = kind != nullptr ? kind + 1 : "5";
      if (strncmp(kind, "short", 5) == 0) {
        decision.fault = Fault::kShort;
      } else if (strncmp(kind, "stop", 4) == 0) {
        // Logged before the pause, because a process killed while stopped could no longer write
        // the line. After SIGCONT the empty decision lets the call run normally, and returning
        // here avoids a second log line.
        Log(name, n, path, true);
        raise(SIGSTOP);
        return decision;
      } else if (strncmp(kind, "shrink", 6) == 0) {
        decision.fault = Fault::kShrink;
      } else {
        decision.fault = Fault::kErrno;
        // atoi stops at the comma, so "28,close:1:5" gives 28.
        decision.error = atoi(kind);
      }
    }
    spec = end != nullptr ? end + 1 : nullptr;
  }
  // Written before the real call is made, so a line shows that the call was reached, not that it
  // succeeded.
  Log(name, n, path, decision.fault != Fault::kNone);
  return decision;
}

const char* ScopedPath(const char* path) { return InScope(path) ? path : nullptr; }

// A *at call's path joined to the folder its descriptor names (as the
// kernel shows it in /proc/self/fd), "." and a trailing "/." dropped.
const char* JoinedPath(int dirfd, const char* path) {
  // The buffer is shared by all calls in a thread: a result is good only until the next call that
  // joins a path.
  static thread_local char joined[kPathMax];
  // An absolute path makes the kernel ignore the descriptor. A path relative to the working
  // directory is left as it is, and so is matched against the scope in its relative form.
  if (path == nullptr || path[0] == '/' || dirfd == AT_FDCWD) return path;
  static ssize_t (*realReadlink)(const char*, char*, size_t) = nullptr;
  char self[64];
  snprintf(self, sizeof self, "/proc/self/fd/%d", dirfd);
  // readlink adds no terminator, so one byte is kept back for it. Going to the real function keeps
  // this lookup out of the "readlink" count.
  const ssize_t n = Real(realReadlink, "readlink")(self, joined, sizeof joined - 1);
  // When the descriptor cannot be resolved, the path is judged as given, and the real call is left
  // to report any error.
  if (n <= 0) return path;
  joined[n] = '\0';
  // An empty path can name the descriptor itself, as with AT_EMPTY_PATH. With a descriptor on
  // /s/out, both "" and "." give /s/out, while "a" gives /s/out/a.
  if (path[0] == '\0' || strcmp(path, ".") == 0) return joined;
  snprintf(joined + n, sizeof joined - size_t(n), "/%s", path);
  return joined;
}

const char* ScopedPathAt(int dirfd, const char* path) { return ScopedPath(JoinedPath(dirfd, path)); }

// All four open variants end here and use the real openat; with AT_FDCWD it behaves as open does.
// A descriptor opened in scope is entered in the table, which is what makes later calls on it
// count.
int OpenCommon(const char* name, int dirfd, const char* path, int flags, mode_t mode) {
  static int (*realOpenat)(int, const char*, int, ...) = nullptr;
  const char* scoped = ScopedPathAt(dirfd, path);
  // Not a call that a file system without unnamed files would carry out.
  const char* noTmpfile = getenv("MESHVANE_NO_TMPFILE");
  // O_TMPFILE includes the bit of O_DIRECTORY, so the whole mask has to be compared; testing for
  // any common bit would also refuse ordinary folder opens.
  if (scoped != nullptr && (flags & O_TMPFILE) == O_TMPFILE && noTmpfile != nullptr) {
    // "1" or a text that is no number gives EOPNOTSUPP, and "21" gives errno 21. This return comes
    // before Count, so a refused open takes no number and is not logged.
    errno = atoi(noTmpfile) > 1 ? atoi(noTmpfile) : EOPNOTSUPP;
    return -1;
  }
  Decision d = Count(name, scoped);
  if (d.fault == Fault::kErrno) {
    errno = d.error;
    return -1;
  }
  // A copy is kept because the scoped path may lie in the buffer of JoinedPath. It is filled, and
  // later read, only when the path is in scope.
  char shown[kPathMax];
  if (scoped != nullptr) snprintf(shown, sizeof shown, "%s", scoped);
  int fd = Real(realOpenat, "openat")(dirfd, path, flags, mode);
  if (fd >= 0) {
    if (scoped != nullptr) {
      Track(fd, shown, (flags & O_TMPFILE) == O_TMPFILE);
    } else {
      // Descriptor numbers are reused. If the former holder was closed without passing through the
      // wrapper below, its path would still be here and calls on this file would be counted under
      // it.
      Untrack(fd);
    }
  }
  return fd;
}

mode_t ModeArg(int flags, va_list args) {
  // Callers pass a mode only with these flags, and reading an argument that was not passed is
  // undefined.
  return ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) ? mode_t(va_arg(args, int)) : 0;
}

// Sets errno as the last step before the wrapper returns -1, since counting and logging make
// system calls that may change it.
bool Faulted(const Decision& d) {
  if (d.fault != Fault::kErrno) return false;
  errno = d.error;
  return true;
}

// Half is rounded down, so 5 becomes 2. A request for 1 byte stays whole: 0 bytes from a read
// would look like the end of the file.
size_t Shortened(const Decision& d, size_t n) { return (d.fault == Fault::kShort && n > 1) ? n / 2 : n; }

}  // namespace

extern "C" {

// C linkage gives the wrappers the plain symbol names of the C library, which is how a preloaded
// library takes its place. The 64 variants are needed for programs built to call those names.
int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeArg(flags, args);
  va_end(args);
  return OpenCommon("open", AT_FDCWD, path, flags, mode);
}
int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeArg(flags, args);
  va_end(args);
  return OpenCommon("open", AT_FDCWD, path, flags, mode);
}
int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeArg(flags, args);
  va_end(args);
  return OpenCommon("open", dirfd, path, flags, mode);
}
int openat64(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeArg(flags, args);
  va_end(args);
  return OpenCommon("open", dirfd, path, flags, mode);
}

int close(int fd) {
  static int (*real)(int) = nullptr;
  // Counted before the entry is cleared, because the path passed on lies in that entry.
  Decision d = Count("close", FdPath(fd));
  // Cleared before the real close: once the number is free, another thread may open a file on it,
  // and clearing late would erase that file's path.
  Untrack(fd);
  // A failing close still releases the descriptor, as Linux does.
  int rc = Real(real, "close")(fd);
  // errno is set only here, after the real close, which could otherwise overwrite it.
  if (Faulted(d)) return -1;
  return rc;
}

static ssize_t PreadCommon(int fd, void* buf, size_t n, off_t offset) {
  static ssize_t (*real)(int, void*, size_t, off_t) = nullptr;
  Decision d = Count("pread", FdPath(fd));
  if (Faulted(d)) return -1;
  if (d.fault == Fault::kShrink) {
    static int (*realTruncate)(const char*, off_t) = nullptr;
    // Truncates by path, which works even when the descriptor is open for reading only. A pread at
    // offset 4096 cuts the file to 4096 bytes and then finds its end there. The path cannot be
    // null, as Count faults only calls that have one.
    Real(realTruncate, "truncate")(FdPath(fd), offset);
  }
  return Real(real, "pread")(fd, buf, Shortened(d, n), offset);
}
ssize_t pread(int fd, void* buf, size_t n, off_t offset) { return PreadCommon(fd, buf, n, offset); }
ssize_t pread64(int fd, void* buf, size_t n, off_t offset) { return PreadCommon(fd, buf, n, offset); }

ssize_t read(int fd, void* buf, size_t n) {
  static ssize_t (*real)(int, void*, size_t) = nullptr;
  Decision d = Count("read", FdPath(fd));
  if (Faulted(d)) return -1;
  return Real(real, "read")(fd, buf, Shortened(d, n));
}

ssize_t write(int fd, const void* buf, size_t n) {
  static ssize_t (*real)(int, const void*, size_t) = nullptr;
  Decision d = Count("write", FdPath(fd));
  if (Faulted(d)) return -1;
  // A shortened write really stores the first half and returns that smaller count, so the caller
  // must send the rest in another call, which takes the next number.
  return Real(real, "write")(fd, buf, Shortened(d, n));
}

static ssize_t PwriteCommon(int fd, const void* buf, size_t n, off_t offset) {
  static ssize_t (*real)(int, const void*, size_t, off_t) = nullptr;
  Decision d = Count("pwrite", FdPath(fd));
  if (Faulted(d)) return -1;
  return Real(real, "pwrite")(fd, buf, Shortened(d, n), offset);
}
ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset) { return PwriteCommon(fd, buf, n, offset); }
ssize_t pwrite64(int fd, const void* buf, size_t n, off_t offset) { return PwriteCommon(fd, buf, n, offset); }

int fsync(int fd) {
  static int (*real)(int) = nullptr;
  if (Faulted(Count("fsync", FdPath(fd)))) return -1;
  return Real(real, "fsync")(fd);
}
// Shares the counter of fsync: an fsync followed by an fdatasync are calls 1 and 2 of "fsync".
int fdatasync(int fd) {
  static int (*real)(int) = nullptr;
  if (Faulted(Count("fsync", FdPath(fd)))) return -1;
  return Real(real, "fdatasync")(fd);
}

// A faulted call returns before the real one, so the caller's structure is left untouched. The
// same holds for the other stat wrappers.
int fstat(int fd, struct stat* info) {
  static int (*real)(int, struct stat*) = nullptr;
  if (Faulted(Count("fstat", FdPath(fd)))) return -1;
  return Real(real, "fstat")(fd, info);
}
int fstat64(int fd, struct stat64* info) {
  static int (*real)(int, struct stat64*) = nullptr;
  if (Faulted(Count("fstat", FdPath(fd)))) return -1;
  return Real(real, "fstat64")(fd, info);
}
int lstat(const char* path, struct stat* info) {
  static int (*real)(const char*, struct stat*) = nullptr;
  if (Faulted(Count("lstat", ScopedPath(path)))) return -1;
  return Real(real, "lstat")(path, info);
}
int lstat64(const char* path, struct stat64* info) {
  static int (*real)(const char*, struct stat64*) = nullptr;
  if (Faulted(Count("lstat", ScopedPath(path)))) return -1;
  return Real(real, "lstat64")(path, info);
}
// stat, lstat, fstat, fstatat and statx are counted apart, so a fault has to name the very
// function that the program calls.
int stat(const char* path, struct stat* info) {
  static int (*real)(const char*, struct stat*) = nullptr;
  if (Faulted(Count("stat", ScopedPath(path)))) return -1;
  return Real(real, "stat")(path, info);
}
int stat64(const char* path, struct stat64* info) {
  static int (*real)(const char*, struct stat64*) = nullptr;
  if (Faulted(Count("stat", ScopedPath(path)))) return -1;
  return Real(real, "stat64")(path, info);
}

ssize_t readlink(const char* path, char* buf, size_t n) {
  static ssize_t (*real)(const char*, char*, size_t) = nullptr;
  if (Faulted(Count("readlink", ScopedPath(path)))) return -1;
  return Real(real, "readlink")(path, buf, n);
}

int linkat(int olddir, const char* oldpath, int newdir, const char* newpath, int flags) {
  static int (*real)(int, const char*, int, const char*, int) = nullptr;
  // The new name decides the scope. The old one may be empty or lie under /proc when an unnamed
  // file is given its name, and would then not match.
  if (Faulted(Count("linkat", ScopedPathAt(newdir, newpath)))) return -1;
  return Real(real, "linkat")(olddir, oldpath, newdir, newpath, flags);
}

int rename(const char* from, const char* to) {
  static int (*real)(const char*, const char*) = nullptr;
  // Judged by the destination: a file moved into the scope is counted, one moved out of it is not.
  if (Faulted(Count("rename", ScopedPath(to)))) return -1;
  return Real(real, "rename")(from, to);
}

int renameat(int olddir, const char* from, int newdir, const char* to) {
  static int (*real)(int, const char*, int, const char*) = nullptr;
  if (Faulted(Count("rename", ScopedPathAt(newdir, to)))) return -1;
  return Real(real, "renameat")(olddir, from, newdir, to);
}

int unlinkat(int dirfd, const char* path, int flags) {
  static int (*real)(int, const char*, int) = nullptr;
  // Removing a folder with AT_REMOVEDIR also takes a number of "unlink".
  if (Faulted(Count("unlink", ScopedPathAt(dirfd, path)))) return -1;
  return Real(real, "unlinkat")(dirfd, path, flags);
}

ssize_t readlinkat(int dirfd, const char* path, char* buf, size_t n) {
  static ssize_t (*real)(int, const char*, char*, size_t) = nullptr;
  if (Faulted(Count("readlink", ScopedPathAt(dirfd, path)))) return -1;
  return Real(real, "readlinkat")(dirfd, path, buf, n);
}

int fstatat(int dirfd, const char* path, struct stat* info, int flags) {
  static int (*real)(int, const char*, struct stat*, int) = nullptr;
  if (Faulted(Count("fstatat", ScopedPathAt(dirfd, path)))) return -1;
  return Real(real, "fstatat")(dirfd, path, info, flags);
}
int fstatat64(int dirfd, const char* path, struct stat64* info, int flags) {
  static int (*real)(int, const char*, struct stat64*, int) = nullptr;
  if (Faulted(Count("fstatat", ScopedPathAt(dirfd, path)))) return -1;
  return Real(real, "fstatat64")(dirfd, path, info, flags);
}

int flock(int fd, int operation) {
  static int (*real)(int, int) = nullptr;
  // "flock:1:11" fails the first call with EAGAIN, the error Linux gives when another holder has
  // the lock and LOCK_NB is set.
  if (Faulted(Count("flock", FdPath(fd)))) return -1;
  return Real(real, "flock")(fd, operation);
}

int fallocate(int fd, int mode, off_t offset, off_t length) {
  static int (*real)(int, int, off_t, off_t) = nullptr;
  // "fallocate:1:28" reports ENOSPC without reserving anything, so a full disk can be imitated on
  // one that has room.
  if (Faulted(Count("fallocate", FdPath(fd)))) return -1;
  return Real(real, "fallocate")(fd, mode, offset, length);
}
int fallocate64(int fd, int mode, off_t offset, off_t length) {
  static int (*real)(int, int, off_t, off_t) = nullptr;
  if (Faulted(Count("fallocate", FdPath(fd)))) return -1;
  return Real(real, "fallocate64")(fd, mode, offset, length);
}

int unlink(const char* path) {
  static int (*real)(const char*) = nullptr;
  if (Faulted(Count("unlink", ScopedPath(path)))) return -1;
  return Real(real, "unlink")(path);
}

int ftruncate(int fd, off_t length) {
  static int (*real)(int, off_t) = nullptr;
  if (Faulted(Count("ftruncate", FdPath(fd)))) return -1;
  return Real(real, "ftruncate")(fd, length);
}
int ftruncate64(int fd, off_t length) {
  static int (*real)(int, off_t) = nullptr;
  if (Faulted(Count("ftruncate", FdPath(fd)))) return -1;
  return Real(real, "ftruncate64")(fd, length);
}

int fchmod(int fd, mode_t mode) {
  static int (*real)(int, mode_t) = nullptr;
  if (Faulted(Count("fchmod", FdPath(fd)))) return -1;
  return Real(real, "fchmod")(fd, mode);
}

int fchown(int fd, uid_t owner, gid_t group) {
  static int (*real)(int, uid_t, gid_t) = nullptr;
  if (Faulted(Count("fchown", FdPath(fd)))) return -1;
  return Real(real, "fchown")(fd, owner, group);
}

int statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* info) {
  static int (*real)(int, const char*, int, unsigned, struct statx*) = nullptr;
  // With an empty path and AT_EMPTY_PATH the descriptor's own file is judged, through the path
  // that JoinedPath reads from /proc, not through the table.
  if (Faulted(Count("statx", ScopedPathAt(dirfd, path)))) return -1;
  return Real(real, "statx")(dirfd, path, flags, mask, info);
}

ssize_t flistxattr(int fd, char* list, size_t n) {
  static ssize_t (*real)(int, char*, size_t) = nullptr;
  // A call with size 0, which only asks for the length needed, is counted too, so asking and then
  // fetching takes two numbers.
  if (Faulted(Count("flistxattr", FdPath(fd)))) return -1;
  return Real(real, "flistxattr")(fd, list, n);
}
ssize_t fgetxattr(int fd, const char* name, void* value, size_t n) {
  static ssize_t (*real)(int, const char*, void*, size_t) = nullptr;
  if (Faulted(Count("fgetxattr", FdPath(fd)))) return -1;
  return Real(real, "fgetxattr")(fd, name, value, n);
}
int fsetxattr(int fd, const char* name, const void* value, size_t n, int flags) {
  static int (*real)(int, const char*, const void*, size_t, int) = nullptr;
  // The attribute's name plays no part in the count or the log: "fsetxattr:3:28" fails the third
  // attribute set on files in scope, whichever it is.
  if (Faulted(Count("fsetxattr", FdPath(fd)))) return -1;
  return Real(real, "fsetxattr")(fd, name, value, n, flags);
}

}  // extern "C"
