// The headless picture's file: always of the latest model, never written
// through anything planted at its name; and every data file the converter
// writes is drawn.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "tests/support/descendants.h"
#include "tests/support/fault_run.h"
#include "tests/viewer/pictures.h"
#include "tests/viewer/planted_names.h"
#include "tests/viewer/writer_shapes.h"

namespace {

using namespace viewer_tests;

class ViewerPictureFile : public ::testing::Test {
 protected:
  // The viewer as the converter starts it: no display, this root.
  // With `stopped`, it stops itself before it starts, and is returned once
  // it has (or -1): its pid is known before it does anything.
  // `inChild` runs in the child just before exec (the fault injector's
  // environment).
  pid_t StartHeadless(bool stopped = false, const std::function<void()>& inChild = {}) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (stopped) raise(SIGSTOP);
      if (inChild) inChild();
      unsetenv("DISPLAY");
      setenv("MESHVANE_BEOS_ROOT", root_.Path().c_str(), 1);
      if (freopen((root_.Path() / "out").c_str(), "w", stdout) == nullptr) _exit(127);
      if (freopen((root_.Path() / "err").c_str(), "w", stderr) == nullptr) _exit(127);
      execl(GLTEAPOT_EXE, GLTEAPOT_EXE, nullptr);
      _exit(127);
    }
    if (!stopped || pid < 0) return pid;
    return WaitUntilStopped(pid, 30) ? pid : -1;
  }
  // Replaces the data file as a conversion does: a new file renamed in.
  void Replace(const std::string& data) {
    const fs::path next = root_.Etc() / ".next";
    WriteFile(next, data);
    fs::rename(next, root_.DataFile());
  }
  int RunViewer(const std::string& args) {
    const std::string command = "'" + std::string(GLTEAPOT_EXE) + "' " + args + " > '" +
                                (root_.Path() / "out").string() + "' 2> '" + (root_.Path() / "err").string() + "'";
    return WEXITSTATUS(std::system(command.c_str()));
  }
  // The viewer, started both ways, refuses what `c` plants at the picture's
  // name, says why, and leaves it as it was.
  void ExpectRefused(const PlantedName& c) {
    SCOPED_TRACE(c.name);
    const fs::path png = root_.Etc() / "teapot.png", victim = root_.Path() / "victim";
    WriteFile(victim, "precious");
    std::error_code ignored;
    fs::remove(png, ignored);
    ASSERT_TRUE(c.plant());
    struct stat before {};
    ASSERT_EQ(lstat(png.c_str(), &before), 0);
    EXPECT_EQ(WaitStatus(StartHeadless(), 30), 3);
    EXPECT_EQ(ReadFile(root_.Path() / "err"), "GLTeapot: will not replace " + png.string() + ": it " + c.why + "\n");
    EXPECT_EQ(RunViewer("--png '" + png.string() + "' '" + root_.DataFile().string() + "'"), 3);
    EXPECT_EQ(ReadFile(victim), "precious");
    EXPECT_FALSE(fs::exists(root_.Path() / "nowhere"));
    struct stat after {};
    ASSERT_EQ(lstat(png.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(root_.StrayFiles(), std::vector<std::string>{"teapot.png"});
    fs::remove(png);
  }
  ScratchRoot root_;
};

// Two conversions back to back, each starting a viewer: the first, of
// another model, still draws when the second has finished. The picture left
// is always of the last model. The first viewer is held (stopped by the
// fault injector) at points from its first read of the data file to its
// rename, until the second has ended, so the order is the same on any
// machine, however loaded, and needs no large model to make it likely.
TEST_F(ViewerPictureFile, LatestModelWinsBackToBack) {
  const std::string first_model = Convert(Grid(80, 20)).data;
  const std::string small = Convert(Box(0, 0, 0, 1, 1, 1)).data;
  viewer::Picture alone;
  WriteFile(root_.Path() / "box.data", small);
  ASSERT_TRUE(RenderDataFile(root_.Path() / "box.data", root_.Path() / "box.png", alone));
  const Coverage box = Measure(alone);
  const fs::path png = root_.Etc() / "teapot.png", log = root_.Path() / "calls.log";
  // The hold points, from a clean run's calls: its first read of the data
  // file, the end of that reading, and the lock it takes, its new picture
  // written, to check the data file and rename (held inside that lock, the
  // first would keep the second waiting).
  Replace(first_model);
  ASSERT_EQ(WaitStatus(StartHeadless(false, WithInjector(root_, {}, log)), 30), 0);
  const std::vector<LoggedCall> calls = ReadCallLog(log);
  std::vector<FaultSpec> holds;
  for (const LoggedCall& call : calls) {
    if (holds.empty() && call.function == "read" && call.path == root_.DataFile().string()) {
      holds.push_back({call.function, call.call, "stop"});
    } else if (!holds.empty() && holds.size() < 2 && call.function == "close" && call.path == root_.DataFile().string()) {
      holds.push_back({call.function, call.call, "stop"});
    } else if (holds.size() == 2 && call.function == "flock") {
      holds.push_back({call.function, call.call, "stop"});
    }
  }
  ASSERT_EQ(holds.size(), 3u) << ReadFile(log);
  for (const FaultSpec& hold : holds) {
    SCOPED_TRACE("held before " + hold.function + " " + std::to_string(hold.call));
    Replace(first_model);
    const pid_t first = StartHeadless(false, WithInjector(root_, hold, log));
    const bool held = WaitUntilStopped(first, 30);
    ASSERT_TRUE(held) << ReadFile(root_.Path() / "err");
    Replace(small);
    EXPECT_EQ(WaitStatus(StartHeadless(), 30), 0);
    kill(first, SIGCONT);
    EXPECT_EQ(WaitStatus(first, 30), 0);
    viewer::Picture picture;
    std::string error;
    ASSERT_TRUE(viewer::ReadPng(png.string(), picture, error)) << error;
    // The box's own picture, to the pixel.
    EXPECT_TRUE(picture.rgba == alone.rgba) << "a picture of " << Measure(picture).share * 100
                                            << " % covered, the box covers " << box.share * 100 << " %";
  }
  EXPECT_EQ(root_.StrayFiles(), std::vector<std::string>{"teapot.png"});
}

// Whatever stands at the picture's name that is not a plain file of the
// user's is left as it is, nothing is written through it, and the viewer
// says why and fails.
TEST_F(ViewerPictureFile, NothingIsWrittenThroughWhatStandsAtItsName) {
  WriteFile(root_.DataFile(), Convert(fixtures::WorkedExample()).data);
  const fs::path png = root_.Etc() / "teapot.png";
  for (const PlantedName& c : PlantedNames(png, root_.Path() / "victim", root_.Path() / "nowhere")) ExpectRefused(c);
}

TEST_F(ViewerPictureFile, AnotherUsersFileAtItsNameIsLeftAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  WriteFile(root_.DataFile(), Convert(fixtures::WorkedExample()).data);
  ExpectRefused(AnotherUsersFile(root_.Etc() / "teapot.png"));
}

// In a sticky folder that everyone may write, another user plants the names
// the viewer's new picture files would take: the viewer makes a file of its
// own beside them, never opens one of theirs, and the picture is its own.
TEST_F(ViewerPictureFile, PlantedNewFileNamesAreNeverUsed) {
  WriteFile(root_.DataFile(), Convert(fixtures::WorkedExample()).data);
  fs::permissions(root_.Etc(), fs::perms::all | fs::perms::sticky_bit);
  const passwd* nobody = getpwnam("nobody");
  const pid_t viewer = StartHeadless(true);
  ASSERT_GT(viewer, 0);
  std::vector<std::string> planted;
  std::vector<ino_t> plantedInodes;
  for (int attempt = 0; attempt < 3; ++attempt) {
    planted.push_back(".teapot.png.new." + std::to_string(viewer) + "." + std::to_string(attempt));
    const fs::path at = root_.Etc() / planted.back();
    WriteFile(at, "theirs\n");
    fs::permissions(at, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    // As root the plants are truly another user's; as any other user they
    // are names taken before the viewer came.
    if (geteuid() == 0 && nobody != nullptr) {
      EXPECT_EQ(chown(at.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    struct stat info {};
    EXPECT_EQ(stat(at.c_str(), &info), 0);
    plantedInodes.push_back(info.st_ino);
  }
  kill(viewer, SIGCONT);
  EXPECT_EQ(WaitStatus(viewer, 30), 0) << ReadFile(root_.Path() / "err");
  const fs::path png = root_.Etc() / "teapot.png";
  struct stat picture {};
  ASSERT_EQ(lstat(png.c_str(), &picture), 0);
  EXPECT_EQ(picture.st_uid, geteuid());
  for (size_t i = 0; i < planted.size(); ++i) {
    SCOPED_TRACE(planted[i]);
    EXPECT_NE(picture.st_ino, plantedInodes[i]);
    EXPECT_EQ(ReadFile(root_.Etc() / planted[i]), "theirs\n");
  }
  viewer::Picture drawn;
  std::string error;
  EXPECT_TRUE(viewer::ReadPng(png.string(), drawn, error)) << error;
  std::vector<std::string> stray = root_.StrayFiles(), kept = planted;
  kept.push_back("teapot.png");
  std::sort(stray.begin(), stray.end());
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(stray, kept);
}

// A file of the user's at the name is replaced, not written into: another
// name of the old picture keeps it.
TEST_F(ViewerPictureFile, APictureOfTheUsersIsReplacedNotRewritten) {
  WriteFile(root_.DataFile(), Convert(fixtures::WorkedExample()).data);
  const fs::path png = root_.Path() / "x.png";
  WriteFile(png, "old picture");
  struct stat before {};
  ASSERT_EQ(stat(png.c_str(), &before), 0);
  EXPECT_EQ(RunViewer("--png '" + png.string() + "' '" + root_.DataFile().string() + "'"), 0);
  struct stat after {};
  ASSERT_EQ(stat(png.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  viewer::Picture picture;
  std::string error;
  EXPECT_TRUE(viewer::ReadPng(png.string(), picture, error)) << error;
}

// A new picture file that a killed viewer left is removed by the next one;
// one of a viewer still running, or not a plain file of the user's, stays.
TEST_F(ViewerPictureFile, NewFilesOfKilledViewersAreRemoved) {
  WriteFile(root_.DataFile(), Convert(fixtures::WorkedExample()).data);
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  ASSERT_EQ(WaitStatus(dead, 10), 0);
  const std::string left = ".teapot.png.new." + std::to_string(dead) + ".0",
                    running = ".teapot.png.new." + std::to_string(getpid()) + ".0",
                    link = ".teapot.png.new." + std::to_string(dead) + ".1";
  WriteFile(root_.Etc() / left, "half a picture");
  WriteFile(root_.Etc() / running, "a picture being written");
  fs::create_symlink(root_.Path() / "victim", root_.Etc() / link);
  EXPECT_EQ(WaitStatus(StartHeadless(), 30), 0);
  std::vector<std::string> stray = root_.StrayFiles();
  std::sort(stray.begin(), stray.end());
  std::vector<std::string> kept = {link, running, "teapot.png"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(stray, kept);
}

// Each shape of data file the converter writes, from a real conversion by
// the built program, is drawn: a picture with the model where it has
// triangles, an empty one where it has none.
TEST_F(ViewerPictureFile, EveryShapeTheConverterWritesIsDrawn) {
  const fs::path input = root_.Path() / "shape.3ds", png = root_.Path() / "shape.png";
  for (const WriterShape& shape : WriterShapes()) {
    SCOPED_TRACE(shape.name);
    WriteFile(input, shape.file);
    const RunResult run = RunConverter({input.string()}, root_);
    ASSERT_EQ(run.status, 0) << run.err;
    viewer::Picture picture;
    ASSERT_TRUE(RenderDataFile(root_.DataFile(), png, picture));
    const Coverage c = Measure(picture);
    if (shape.triangles > 0) {
      EXPECT_GT(c.share, 0.05);
      EXPECT_TRUE(c.edgesClear);
    } else {
      EXPECT_EQ(c.share, 0.0);
    }
  }
}

// On a terminal, the line saying where the picture went is printed while
// the program that started the viewer waits for it in the foreground, and
// not by a viewer left behind in the background after its starter ended
// (the line would come after the shell's prompt). The picture is drawn in
// both cases.
TEST_F(ViewerPictureFile, TheLineOnATerminalComesOnlyBeforeThePrompt) {
  WriteFile(root_.DataFile(), Convert(fixtures::WorkedExample()).data);
  const fs::path png = root_.Etc() / "teapot.png";
  // The viewer left by a starter that ended comes to us, outside its session.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  for (const bool starterWaits : {true, false}) {
    SCOPED_TRACE(starterWaits ? "the starter waits" : "the starter has ended");
    std::error_code ignored;
    fs::remove(png, ignored);
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const std::string side = ptsname(terminal);
    int hold[2];
    ASSERT_EQ(pipe2(hold, O_CLOEXEC), 0);
    // A shell of its own session with the terminal, whose foreground job
    // starts the viewer in the background as the converter does.
    const pid_t shell = fork();
    if (shell == 0) {
      close(hold[1]);
      setsid();
      const int tty = open(side.c_str(), O_RDWR);  // the session's terminal
      alarm(60);  // a guard: never outlive a test that failed to end it
      const pid_t starter = fork();
      if (starter == 0) {
        alarm(60);
        const pid_t viewer = fork();
        if (viewer == 0) {
          setpgid(0, 0);
          dup2(tty, 1);
          unsetenv("DISPLAY");
          setenv("MESHVANE_BEOS_ROOT", root_.Path().c_str(), 1);
          execl(GLTEAPOT_EXE, GLTEAPOT_EXE, nullptr);
          _exit(127);
        }
        if (starterWaits) waitpid(viewer, nullptr, 0);
        _exit(0);
      }
      waitpid(starter, nullptr, 0);
      char end;
      (void)!read(hold[0], &end, 1);  // the terminal stays the session's until the test is done
      _exit(0);
    }
    close(hold[0]);
    // Wait for the picture (the viewer is ours once its starter has ended).
    for (int i = 0; i < 300 && !fs::exists(png); ++i) usleep(20000);
    EXPECT_TRUE(fs::exists(png));
    if (!starterWaits) {
      const pid_t ended = WaitAnyChild(30);  // the viewer, or the shell: both end now
      EXPECT_GT(ended, 0);
    }
    usleep(200000);
    std::string seen;
    char chunk[512];
    for (pollfd ready{terminal, POLLIN, 0}; poll(&ready, 1, 100) > 0;) {
      const ssize_t n = read(terminal, chunk, sizeof chunk);
      if (n <= 0) break;
      seen.append(chunk, size_t(n));
    }
    close(hold[1]);
    EXPECT_GE(ReapLeftProcesses(30), 0) << "the shell or the viewer was still running";
    close(terminal);
    if (starterWaits) {
      EXPECT_EQ(seen, "GLTeapot: 12 faces of " + root_.DataFile().string() + " drawn to " + png.string() + "\r\n");
    } else {
      EXPECT_EQ(seen, "");
    }
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace
