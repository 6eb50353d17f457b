// Runs the built converter as a user would, in a scratch emulated root, with
// its standard output and error captured in files (so a background viewer
// holding them open cannot stall the test).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/chunk_builder.h"

namespace testing_support {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

inline void WriteFile(const fs::path& path, const tds::Bytes& bytes) {
  WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// Scratch folders are named "meshvane-PID-LABEL-XXXXXX" in $TMPDIR (or
// /tmp). A test process that was killed (a timeout) could not remove its
// own: the first scratch folder a test process makes removes those of this
// user whose process has ended.
inline void RemoveScratchOfEndedRuns() {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("meshvane-", 0) != 0) continue;
    const size_t end = name.find('-', 9);
    if (end == std::string::npos || end == 9 || name.find_first_not_of("0123456789", 9) != end) continue;
    const pid_t owner = pid_t(std::stol(name.substr(9, end - 9)));
    struct stat info {};
    if (lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) continue;
    if (owner == getpid() || kill(owner, 0) == 0 || errno != ESRCH) continue;
    fs::remove_all(entry.path(), ignored);
  }
}

// A fresh directory holding boot/beos/etc and boot/beos/apps; removed at the end.
class ScratchRoot {
 public:
  explicit ScratchRoot(const std::string& label = "root") {
    static const bool cleaned = (RemoveScratchOfEndedRuns(), true);
    (void)cleaned;
    std::string pattern =
        (fs::temp_directory_path() / ("meshvane-" + std::to_string(getpid()) + "-" + label + "-XXXXXX")).string();
    dir_ = mkdtemp(pattern.data());
    fs::create_directories(Etc());
    fs::create_directories(Apps());
  }
  ~ScratchRoot() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  const fs::path& Path() const { return dir_; }
  fs::path Etc() const { return dir_ / "boot/beos/etc"; }
  fs::path Apps() const { return dir_ / "boot/beos/apps"; }
  fs::path DataFile() const { return Etc() / "teapot.data"; }
  // Everything in the data file's directory but the data file: leftovers.
  std::vector<std::string> StrayFiles() const {
    std::vector<std::string> stray;
    for (const auto& entry : fs::directory_iterator(Etc()))
      if (entry.path().filename() != "teapot.data") stray.push_back(entry.path().filename().string());
    return stray;
  }

 private:
  fs::path dir_;
};

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// Starts the converter with `args` and root `root`; `inChild` runs in the
// child just before exec (resource limits, signal dispositions).
inline pid_t StartConverter(const std::vector<std::string>& args, const fs::path& root, const fs::path& outFile,
                            const fs::path& errFile, const std::function<void()>& inChild = {}) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("MESHVANE_BEOS_ROOT", root.c_str(), 1);
    int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int nul = open("/dev/null", O_RDONLY);
    dup2(nul, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (inChild) inChild();
    std::vector<char*> argv;
    std::string exe = MESHVANE_EXE;
    argv.push_back(exe.data());
    std::vector<std::string> copies = args;
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// Waits at most `seconds` of the monotonic clock (not counted loop turns,
// which a loaded machine stretches); a run still going then is killed and
// reported as kTimedOut, so a walk that never ends fails its test instead of
// hanging it. A pid that is not a started child (fork's -1, or 0) is
// reported as kNotStarted and never signalled: kill(-1) or kill(0) would
// reach every process of the user, or of the test's group.
inline constexpr int kTimedOut = -2;
inline constexpr int kNotStarted = -3;
inline int WaitStatus(pid_t pid, int seconds = 60) {
  if (pid <= 0) return kNotStarted;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return -1;  // not our child, or already reaped
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return kTimedOut;
    }
    usleep(1000);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Waits at most `seconds` until child `pid` has stopped (SIGSTOP, or the
// fault injector's "stop"); one that has not by then is killed and reaped.
inline bool WaitUntilStopped(pid_t pid, int seconds = 60) {
  if (pid <= 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (int status = 0; std::chrono::steady_clock::now() < deadline; usleep(1000)) {
    const pid_t seen = waitpid(pid, &status, WNOHANG | WUNTRACED);
    if (seen == pid && WIFSTOPPED(status)) return true;
    if (seen < 0 && errno == EINTR) continue;
    if (seen != 0) return false;  // ended, or not our child
  }
  (void)WaitStatus(pid, 0);
  return false;
}

// All that `fd` (a pipe's or a pty's reading end) gives until its writers
// are gone, read for at most `seconds` of the monotonic clock: a writer that
// never closes ends the read at the deadline instead of hanging the test.
inline std::string ReadUntilClosed(int fd, int seconds = 60) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::string all;
  char chunk[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, int(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the end, or EIO once a pty's last slave is closed
    all.append(chunk, size_t(n));
  }
  return all;
}

inline RunResult RunConverter(const std::vector<std::string>& args, const ScratchRoot& root,
                              const std::function<void()>& inChild = {}) {
  fs::path out = root.Path() / "stdout.txt", err = root.Path() / "stderr.txt";
  RunResult result;
  result.status = WaitStatus(StartConverter(args, root.Path(), out, err, inChild));
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  return result;
}

}  // namespace testing_support
