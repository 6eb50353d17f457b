// One window per data file (so per root, which has one): the first viewer
// holds a lock file beside the data file with its pid in it, "PID\n" while
// it opens its window and "PID window\n" once the window is mapped; a later
// one tells that viewer to reload the data file (SIGUSR1) and leaves. A lock
// whose holder died is taken over, and the holder removes the file when it
// ends; a viewer that cannot open a window gives the lock up before it draws
// a picture instead.
#pragma once

#include <csignal>
#include <string>

namespace viewer {

// Set by SIGUSR1: the data file has been replaced, show it again.
extern volatile std::sig_atomic_t reloadRequested;
// Set by SIGTERM, SIGINT and SIGHUP: close the window and end.
extern volatile std::sig_atomic_t stopRequested;
// Installs the handlers of both; call before TakeOrNotify, so that no request
// can arrive before it is understood.
void InstallRequestHandlers();

class WindowLock {
 public:
  // kOtherViewerTold: told, but its window was not mapped yet (a long load).
  enum class Outcome { kOurs, kOtherWindowTold, kOtherViewerTold, kFailed };

  WindowLock() = default;
  ~WindowLock() { Release(); }
  WindowLock(const WindowLock&) = delete;
  WindowLock& operator=(const WindowLock&) = delete;

  // Takes the lock at `path`, or tells the live viewer holding it to reload;
  // on kOtherWindowTold `holder` is its pid. kFailed when the lock file can
  // be neither made nor read (the caller may still show its own window).
  Outcome TakeOrNotify(const std::string& path, long& holder, std::string& error);
  // Says in the lock that our window is mapped. False when it could not.
  bool MarkWindowShown();
  // Removes the lock file if it is ours; also safe to call at any time again.
  void Release();
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

// The lock file of the data file at `dataFile`.
std::string LockPathFor(const std::string& dataFile);

}  // namespace viewer
