#include "viewer/window_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "viewer/owned_file.h"

namespace viewer {

volatile std::sig_atomic_t reloadRequested = 0;
volatile std::sig_atomic_t stopRequested = 0;

namespace {

void OnReload(int) { reloadRequested = 1; }
void OnStop(int) { stopRequested = 1; }

void Handle(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

constexpr const char* kShown = " window\n";

// The pid written in the lock file, 0 while the holder has not written it
// yet; `shown` whether it says its window is mapped.
long ReadHolder(int fd, bool& shown) {
  char text[32] = {};
  shown = false;
  const ssize_t n = pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  char* end = nullptr;
  const long pid = std::strtol(text, &end, 10);
  shown = std::strcmp(end, kShown) == 0;
  return pid > 0 && (*end == '\n' || shown) ? pid : 0;
}

bool SameFile(int fd, const std::string& path) {
  struct stat opened {}, named {};
  return fstat(fd, &opened) == 0 && lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

// The same file, or a copy of it byte for byte (the converter may start a
// copy of the viewer, or the same one through another path).
bool SameProgram(const std::string& theirs) {
  const int a = open(theirs.c_str(), O_RDONLY | O_CLOEXEC), b = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  struct stat infoA {}, infoB {};
  bool same = a >= 0 && b >= 0 && fstat(a, &infoA) == 0 && fstat(b, &infoB) == 0 && infoA.st_size == infoB.st_size;
  if (same && !(infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino)) {
    static char bytesA[1 << 16], bytesB[1 << 16];
    for (;;) {
      const ssize_t n = read(a, bytesA, sizeof bytesA);
      if (n <= 0 || read(b, bytesB, size_t(n)) != n || std::memcmp(bytesA, bytesB, size_t(n)) != 0) {
        same = n == 0;
        break;
      }
    }
  }
  if (a >= 0) close(a);
  if (b >= 0) close(b);
  return same;
}

// A pid in a lock file is only a claim: the process must be ours (the same
// user) and run the program this one runs, or it is not told anything.
bool IsOurViewer(long pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  struct stat process {};
  return stat(proc.c_str(), &process) == 0 && process.st_uid == geteuid() && SameProgram(proc + "/exe");
}

}  // namespace

void InstallRequestHandlers() {
  Handle(SIGUSR1, OnReload);
  Handle(SIGTERM, OnStop);
  Handle(SIGINT, OnStop);
  Handle(SIGHUP, OnStop);
}

std::string LockPathFor(const std::string& dataFile) { return dataFile + ".lock"; }

WindowLock::Outcome WindowLock::TakeOrNotify(const std::string& path, long& holder, std::string& error) {
  using namespace std::chrono_literals;
  // Every round either takes the lock, reaches its holder, or meets a holder
  // that was just starting or just ending; a few rounds settle any of those.
  constexpr int kForeignRounds = 3;
  // A holder that has not mapped its window yet is waited for this many
  // rounds (it maps it, or gives the lock up when it has no display), then
  // told all the same.
  constexpr int kRounds = 200;
  long foreign = 0;
  int foreignRounds = 0;
  for (int round = 0; round < kRounds; ++round) {
    // Never through a link, and no wait on a FIFO; then only a plain file of ours.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
      error = "cannot make the window lock " + path + ": " +
              (errno == ELOOP ? std::string("it is a symbolic link") : std::strerror(errno));
      return Outcome::kFailed;
    }
    struct stat info {};
    const std::string why = fstat(fd, &info) != 0 ? std::strerror(errno) : WhyNotOwnFile(info);
    if (!why.empty()) {
      close(fd);
      error = "will not use the window lock " + path + ": it " + why;
      return Outcome::kFailed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // The holder before us may have removed the file between our open and
      // our lock: then this lock guards nothing, start again.
      if (!SameFile(fd, path)) {
        close(fd);
        continue;
      }
      // A dead holder's pid may still be there: ours replaces it.
      const std::string pid = std::to_string(getpid()) + "\n";
      if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != ssize_t(pid.size())) {
        error = "cannot write the window lock " + path + ": " + std::strerror(errno);
        unlink(path.c_str());
        close(fd);
        return Outcome::kFailed;
      }
      path_ = path;
      fd_ = fd;
      return Outcome::kOurs;
    }
    bool shown = false;
    holder = ReadHolder(fd, shown);
    close(fd);
    if (holder > 0 && !IsOurViewer(holder)) {
      // Not a viewer of ours, or one that is just ending (then the lock is
      // free in a moment): never signalled, and given up on only when it
      // still holds the lock a few rounds later.
      foreignRounds = holder == foreign ? foreignRounds + 1 : 1;
      foreign = holder;
      if (foreignRounds >= kForeignRounds && (kill(pid_t(holder), 0) == 0 || errno == EPERM)) {
        error = "the window lock " + path + " names process " + std::to_string(holder) + ", which is not a viewer of yours";
        return Outcome::kFailed;
      }
    } else if (holder > 0 && (shown || round == kRounds - 1) && kill(pid_t(holder), SIGUSR1) == 0) {
      return shown ? Outcome::kOtherWindowTold : Outcome::kOtherViewerTold;
    }
    std::this_thread::sleep_for(20ms);
  }
  error = "the window lock " + path + " is held, but its holder cannot be reached";
  return Outcome::kFailed;
}

bool WindowLock::MarkWindowShown() {
  if (fd_ < 0) return false;
  const std::string text = std::to_string(getpid()) + kShown;
  return pwrite(fd_, text.data(), text.size(), 0) == ssize_t(text.size());
}

void WindowLock::Release() {
  if (fd_ < 0) return;
  // Before the lock goes, so no newcomer finds it stale and ours; and only
  // while the name is still this file.
  if (SameFile(fd_, path_)) unlink(path_.c_str());
  close(fd_);
  fd_ = -1;
}

}  // namespace viewer
