// The headless picture's file: always of the latest model, never written
// through anything planted at its name; and every data file the converter
// writes is drawn.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <iostream>

#include "tests/viewer/pictures.h"
#include "tests/viewer/writer_shapes.h"

namespace {

using namespace viewer_tests;

class ViewerPictureFile : public ::testing::Test {
 protected:
  // The viewer as the converter starts it: no display, this root.
  pid_t StartHeadless() {
    const pid_t pid = fork();
    if (pid == 0) {
      unsetenv("DISPLAY");
      setenv("MESHVANE_BEOS_ROOT", root_.Path().c_str(), 1);
      if (freopen((root_.Path() / "out").c_str(), "w", stdout) == nullptr) _exit(127);
      if (freopen((root_.Path() / "err").c_str(), "w", stderr) == nullptr) _exit(127);
      execl(GLTEAPOT_EXE, GLTEAPOT_EXE, nullptr);
      _exit(127);
    }
    return pid;
  }
  // Replaces the data file as a conversion does: a new file renamed in.
  void Replace(const std::string& data) {
    const fs::path next = root_.Etc() / ".next";
    WriteFile(next, data);
    fs::rename(next, root_.DataFile());
  }
  // Waits until process `pid` has the data file open: it reads that one.
  bool WaitUntilReading(pid_t pid) {
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    const fs::path data = fs::canonical(root_.DataFile());
    for (int i = 0; i < 20000; ++i) {
      std::error_code ignored;
      for (const auto& fd : fs::directory_iterator(fds, ignored))
        if (fs::read_symlink(fd.path(), ignored) == data) return true;
      usleep(500);
    }
    return false;
  }
  int RunViewer(const std::string& args) {
    const std::string command = "'" + std::string(GLTEAPOT_EXE) + "' " + args + " > '" +
                                (root_.Path() / "out").string() + "' 2> '" + (root_.Path() / "err").string() + "'";
    return WEXITSTATUS(std::system(command.c_str()));
  }
  ScratchRoot root_;
};

// Two conversions back to back, each starting a viewer: the first, of a
// model that takes longer, still draws when the second has finished. The
// picture left is always of the last model.
TEST_F(ViewerPictureFile, LatestModelWinsBackToBack) {
  std::string large;
  for (int copy = 0; copy < 4; ++copy) large += Convert(Grid(160, 40)).data;  // 12 MB
  const std::string small = Convert(Box(0, 0, 0, 1, 1, 1)).data;
  viewer::Picture alone;
  WriteFile(root_.Path() / "box.data", small);
  ASSERT_TRUE(RenderDataFile(root_.Path() / "box.data", root_.Path() / "box.png", alone));
  const Coverage box = Measure(alone);
  const fs::path png = root_.Etc() / "teapot.png";
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Replace(large);
    const pid_t first = StartHeadless();
    ASSERT_TRUE(WaitUntilReading(first));
    Replace(small);
    const pid_t second = StartHeadless();
    EXPECT_EQ(WaitStatus(first, 30), 0);
    EXPECT_EQ(WaitStatus(second, 30), 0);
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
  const fs::path png = root_.Etc() / "teapot.png", victim = root_.Path() / "victim";
  struct Case {
    const char* name;
    std::function<bool()> plant;  // false: cannot be made here, skipped
    const char* why;
  } cases[] = {
      {"a symbolic link", [&] { fs::create_symlink(victim, png); return true; }, "is a symbolic link"},
      {"a dangling symbolic link", [&] { fs::create_symlink(root_.Path() / "nowhere", png); return true; },
       "is a symbolic link"},
      {"a FIFO", [&] { return mkfifo(png.c_str(), 0644) == 0; }, "is not a regular file"},
      {"a hard link to another file", [&] { fs::create_hard_link(victim, png); return true; },
       "has other names (hard links)"},
      {"another user's file",
       [&] {
         const passwd* nobody = getpwnam("nobody");
         if (geteuid() != 0 || nobody == nullptr) return false;
         WriteFile(png, "theirs");
         return chown(png.c_str(), nobody->pw_uid, nobody->pw_gid) == 0;
       },
       "belongs to another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(victim, "precious");
    std::error_code ignored;
    fs::remove(png, ignored);
    if (!c.plant()) {
      std::cout << "[ SKIPPED  ] " << c.name << ": needs root\n";
      continue;
    }
    struct stat before {};
    ASSERT_EQ(lstat(png.c_str(), &before), 0);
    EXPECT_EQ(WaitStatus(StartHeadless(), 30), 3);
    EXPECT_EQ(ReadFile(root_.Path() / "err"), "GLTeapot: will not replace " + png.string() + ": it " + c.why + "\n");
    EXPECT_EQ(RunViewer("--png '" + png.string() + "' '" + root_.DataFile().string() + "'"), 3);
    EXPECT_EQ(ReadFile(victim), "precious");
    struct stat after {};
    ASSERT_EQ(lstat(png.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(root_.StrayFiles(), std::vector<std::string>{"teapot.png"});
    fs::remove(png);
  }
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

}  // namespace
