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

// The pid written in the lock file, 0 while the holder has not written it yet.
long ReadHolder(int fd) {
  char text[32] = {};
  const ssize_t n = pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  char* end = nullptr;
  const long pid = std::strtol(text, &end, 10);
  return pid > 0 && *end == '\n' ? pid : 0;
}

bool SameFile(int fd, const std::string& path) {
  struct stat opened {}, named {};
  return fstat(fd, &opened) == 0 && stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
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
  for (int round = 0; round < 50; ++round) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
      error = "cannot make the window lock " + path + ": " + std::strerror(errno);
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
    holder = ReadHolder(fd);
    close(fd);
    if (holder > 0 && kill(pid_t(holder), SIGUSR1) == 0) return Outcome::kOtherWindowTold;
    std::this_thread::sleep_for(20ms);
  }
  error = "the window lock " + path + " is held, but its holder cannot be reached";
  return Outcome::kFailed;
}

void WindowLock::Release() {
  if (fd_ < 0) return;
  unlink(path_.c_str());  // before the lock goes, so no newcomer finds it stale and ours
  close(fd_);
  fd_ = -1;
}

}  // namespace viewer
