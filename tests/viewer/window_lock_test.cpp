// The window lock on its own, without a display: nothing written through
// what stands at its name, no process told that is not a viewer of ours,
// and one holder at a time however many viewers start at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>

#include "tests/support/run_program.h"
#include "tests/viewer/planted_names.h"
#include "viewer/window_lock.h"

namespace {

using namespace testing_support;

// The lock refuses what `c` plants at its name, with its reason, and leaves
// it as it was.
void ExpectLockRefuses(const ScratchRoot& root, const viewer_tests::PlantedName& c) {
  SCOPED_TRACE(c.name);
  const fs::path lock = viewer::LockPathFor(root.DataFile().string()), victim = root.Path() / "victim";
  WriteFile(victim, "precious");
  std::error_code ignored;
  fs::remove(lock, ignored);
  ASSERT_TRUE(c.plant());
  struct stat before {};
  ASSERT_EQ(lstat(lock.c_str(), &before), 0);
  {
    viewer::WindowLock taken;
    long holder = 0;
    std::string error;
    EXPECT_EQ(taken.TakeOrNotify(lock.string(), holder, error), viewer::WindowLock::Outcome::kFailed);
    EXPECT_NE(error.find(std::string("it ") + c.why), std::string::npos) << error;
  }
  EXPECT_EQ(ReadFile(victim), "precious");
  EXPECT_FALSE(fs::exists(root.Path() / "made"));
  struct stat after {};
  ASSERT_EQ(lstat(lock.c_str(), &after), 0);  // still there, as it was
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_size, before.st_size);
  fs::remove(lock);
}

TEST(ViewerWindowLock, NothingIsWrittenThroughWhatStandsAtItsName) {
  ScratchRoot root;
  const fs::path lock = viewer::LockPathFor(root.DataFile().string());
  for (const viewer_tests::PlantedName& c : viewer_tests::PlantedNames(lock, root.Path() / "victim", root.Path() / "made"))
    ExpectLockRefuses(root, c);
}

TEST(ViewerWindowLock, AnotherUsersFileAtItsNameIsLeftAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  ScratchRoot root;
  ExpectLockRefuses(root, viewer_tests::AnotherUsersFile(viewer::LockPathFor(root.DataFile().string())));
}

// A held lock naming a process that is not a viewer of ours (here a
// `sleep` of the same user): that process is not signalled, and the caller
// is not told that a window shows the model.
TEST(ViewerWindowLock, AHolderThatIsNotOurViewerIsNeverSignalled) {
  ScratchRoot root;
  const fs::path lock = viewer::LockPathFor(root.DataFile().string());
  const pid_t sleeper = fork();
  if (sleeper == 0) {
    execlp("sleep", "sleep", "30", nullptr);
    _exit(127);
  }
  ASSERT_GT(sleeper, 0);
  // Until it runs `sleep`, it is still this program.
  const fs::path exe = "/proc/" + std::to_string(sleeper) + "/exe";
  for (int i = 0; i < 2000 && fs::read_symlink(exe).filename() != "sleep"; ++i) usleep(1000);
  // Held through a descriptor of our own: the lock is the open file's.
  const int held = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const std::string pid = std::to_string(sleeper) + "\n";
  ASSERT_EQ(write(held, pid.data(), pid.size()), ssize_t(pid.size()));

  viewer::WindowLock taken;
  long holder = 0;
  std::string error;
  EXPECT_EQ(taken.TakeOrNotify(lock.string(), holder, error), viewer::WindowLock::Outcome::kFailed);
  EXPECT_EQ(error, "the window lock " + lock.string() + " names process " + std::to_string(sleeper) +
                       ", which is not a viewer of yours");
  int status = 0;
  EXPECT_EQ(waitpid(sleeper, &status, WNOHANG), 0) << "the sleep was signalled";
  kill(sleeper, SIGKILL);
  (void)WaitStatus(sleeper, 10);
  EXPECT_EQ(ReadFile(lock), pid);
  close(held);
}

// Viewers that start and end at once in many processes: at any moment at
// most one holds the lock. (A newcomer that locked a lock file its holder
// had just removed, or a holder that removed the file after letting go of
// the lock, made two windows in a race.)
TEST(ViewerWindowLock, OneHolderAtATime) {
  ScratchRoot root;
  const std::string lock = viewer::LockPathFor(root.DataFile().string());
  struct Shared {
    std::atomic<int> holders;
    std::atomic<int> overlaps;
    std::atomic<int> taken;
    std::atomic<int> failed;
  };
  auto* shared = static_cast<Shared*>(
      mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(shared, MAP_FAILED);
  new (shared) Shared{};
  constexpr int kViewers = 16, kRounds = 2000;
  std::vector<pid_t> viewers;
  for (int v = 0; v < kViewers; ++v) {
    const pid_t pid = fork();
    if (pid == 0) {
      viewer::InstallRequestHandlers();
      for (int round = 0; round < kRounds; ++round) {
        viewer::WindowLock taken;
        long holder = 0;
        std::string error;
        const viewer::WindowLock::Outcome outcome = taken.TakeOrNotify(lock, holder, error);
        shared->failed += outcome == viewer::WindowLock::Outcome::kFailed;
        if (outcome != viewer::WindowLock::Outcome::kOurs) continue;
        ++shared->taken;
        if (++shared->holders > 1) ++shared->overlaps;
        sched_yield();
        --shared->holders;
      }
      _exit(0);
    }
    viewers.push_back(pid);
  }
  for (pid_t pid : viewers) EXPECT_EQ(WaitStatus(pid, 60), 0);
  EXPECT_EQ(shared->overlaps.load(), 0);
  // Each start either held the lock or told its holder.
  EXPECT_EQ(shared->failed.load(), 0);
  EXPECT_GT(shared->taken.load(), kViewers);
  EXPECT_FALSE(fs::exists(lock));
  munmap(shared, sizeof(Shared));
}

// A later viewer says "the open window shows the new model" only of a
// window that is mapped: a holder still opening its display is waited for,
// and when it gives the lock up (no display: it draws a picture instead)
// the later viewer takes the lock itself.
TEST(ViewerWindowLock, OnlyAMappedWindowIsToldTheNewModel) {
  struct Case {
    const char* name;
    bool maps;  // the holder maps its window; else it gives the lock up
    viewer::WindowLock::Outcome outcome;
  } cases[] = {
      {"the holder maps its window", true, viewer::WindowLock::Outcome::kOtherWindowTold},
      {"the holder cannot open its display", false, viewer::WindowLock::Outcome::kOurs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchRoot root;
    const std::string lock = viewer::LockPathFor(root.DataFile().string());
    int taken[2];
    ASSERT_EQ(pipe(taken), 0);
    const pid_t holder = fork();
    if (holder == 0) {
      viewer::InstallRequestHandlers();
      viewer::WindowLock ours;
      long other = 0;
      std::string error;
      if (ours.TakeOrNotify(lock, other, error) != viewer::WindowLock::Outcome::kOurs) _exit(2);
      (void)!write(taken[1], "t", 1);
      usleep(400 * 1000);  // opening the display
      if (!c.maps) _exit(0);  // the lock goes with the process, as with a viewer that draws a picture
      if (!ours.MarkWindowShown()) _exit(3);
      for (int i = 0; i < 500 && !viewer::reloadRequested; ++i) usleep(10 * 1000);
      _exit(viewer::reloadRequested ? 0 : 4);
    }
    close(taken[1]);
    char byte = 0;
    ASSERT_EQ(read(taken[0], &byte, 1), 1);
    close(taken[0]);
    viewer::WindowLock later;
    long told = 0;
    std::string error;
    EXPECT_EQ(later.TakeOrNotify(lock, told, error), c.outcome) << error;
    if (c.maps) {
      EXPECT_EQ(told, holder);
    }
    later.Release();
    EXPECT_EQ(WaitStatus(holder, 30), 0) << "2: no lock, 3: not marked, 4: never told";
  }
}

}  // namespace
