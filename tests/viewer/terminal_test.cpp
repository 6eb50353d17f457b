// What the viewer shows on a terminal: every message that names outside
// text (a path, an argument, the display's name) shows it escaped there and
// byte for byte in a file, each standard stream by its own terminal.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/run_program.h"
#include "tests/support/steering.h"
#include "tests/support/terminal.h"

namespace {

using namespace testing_support;

// The viewer with `args`, its standard output and standard error each on
// the one terminal or in a file; what reached the terminal is the text of
// the stream(s) on it (both: in `out`).
RunResult RunViewer(const std::vector<std::string>& args, const fs::path& scratch, bool outOnTerminal,
                    bool errOnTerminal, const std::function<void()>& inChild = [] { unsetenv("DISPLAY"); }) {
  Terminal terminal;
  if (!terminal.Usable()) return {};
  const fs::path outFile = scratch / "out", errFile = scratch / "err";
  const pid_t pid = fork();
  if (pid == 0) {
    if (freopen(outFile.c_str(), "w", stdout) == nullptr || freopen(errFile.c_str(), "w", stderr) == nullptr) _exit(127);
    if (outOnTerminal) terminal.Becomes(1);
    if (errOnTerminal) terminal.Becomes(2);
    inChild();
    std::vector<char*> argv{const_cast<char*>(GLTEAPOT_EXE)};
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(GLTEAPOT_EXE, argv.data());
    _exit(127);
  }
  return CollectSplit(terminal, pid, outOnTerminal, errOnTerminal, outFile, errFile);
}

TEST(ViewerTerminal, EveryMessageShowsOutsideTextEscaped) {
  ScratchRoot scratch("viewer-steering");
  const fs::path dir = scratch.Path() / ("d" + kSteering);
  fs::create_directories(dir);
  const fs::path data = dir / "model.data";
  WriteFile(data, fixtures::kOneTriangleData);
  const fs::path picture = dir / ("p" + kSteering + ".png");
  const fs::path missing = dir / ("no" + kSteering + ".data");
  const fs::path unwritable = dir / ("no" + kSteering) / "p.png";
  // A root whose window lock cannot be used: a folder stands at its name.
  const fs::path root = dir / "root";
  fs::create_directories(root / "boot/beos/etc/teapot.data.lock");
  WriteFile(root / "boot/beos/etc/teapot.data", fixtures::kOneTriangleData);
  const auto inRoot = [&root] {
    setenv("DISPLAY", ":65000", 1);  // no server there
    setenv("MESHVANE_BEOS_ROOT", root.c_str(), 1);
  };
  const auto headless = [] { unsetenv("DISPLAY"); };
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string expected;
    int status;
    std::function<void()> environment;
  };
  const Case cases[] = {
      {"the picture drawn", {"--png", picture.string(), data.string()},
       "GLTeapot: 1 face of " + ShownPath(data) + " drawn to " + ShownPath(picture) + "\n", 0, headless},
      {"a data file that cannot be read", {"--png", picture.string(), missing.string()},
       "GLTeapot: " + ShownPath(missing) + ": cannot be read: ", 2, headless},
      {"a picture that cannot be written", {"--png", unwritable.string(), data.string()},
       ShownPath(unwritable.parent_path()), 3, headless},
      {"an argument not understood", {"--up", kSteering}, "GLTeapot: --up takes z, y, x, -z, -y or -x, not \"" + kSteeringShown + "\"\n", 1, headless},
      {"a window lock that cannot be used", {}, ShownPath(root / "boot/beos/etc/teapot.data.lock") + ": ", 0, inRoot},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const RunResult shown = RunViewer(test.args, scratch.Path(), true, true, test.environment);
    EXPECT_EQ(shown.status, test.status);
    EXPECT_NE(shown.out.find(test.expected), std::string::npos) << ShownPath(shown.out);
    EXPECT_EQ(SteeringBytes(shown.out), "") << ShownPath(shown.out);
  }
}

// A display that cannot be opened, named on standard error, and the
// picture drawn instead in a root whose path has control bytes, named on
// standard output: with one stream on a terminal and the other in a file,
// then the other way round, each keeps its own rule.
TEST(ViewerTerminal, EachStreamFollowsItsOwnTerminal) {
  ScratchRoot scratch("viewer-split");
  const fs::path root = scratch.Path() / ("root" + kSteering);
  fs::create_directories(root / "boot/beos/etc");
  WriteFile(root / "boot/beos/etc/teapot.data", fixtures::kOneTriangleData);
  const fs::path picture = root / "boot/beos/etc/teapot.png";
  const auto environment = [&root] {
    setenv("DISPLAY", kSteering.c_str(), 1);
    setenv("MESHVANE_BEOS_ROOT", root.c_str(), 1);
  };
  const RunResult piped = RunViewer({}, scratch.Path(), false, false, environment);
  ASSERT_EQ(piped.status, 0) << piped.err;
  const std::string out = piped.out, err = piped.err;
  ASSERT_NE(out.find(" drawn to " + picture.string() + "\n"), std::string::npos);
  ASSERT_EQ(err, "GLTeapot: cannot open the display " + kSteering + "\nGLTeapot: drawing a picture instead\n");

  const RunResult outOnTerminal = RunViewer({}, scratch.Path(), true, false, environment);
  EXPECT_EQ(outOnTerminal.status, 0);
  EXPECT_EQ(outOnTerminal.out, ShownPath(out));
  EXPECT_EQ(outOnTerminal.err, err);

  const RunResult errOnTerminal = RunViewer({}, scratch.Path(), false, true, environment);
  EXPECT_EQ(errOnTerminal.status, 0);
  EXPECT_EQ(errOnTerminal.out, out);
  EXPECT_EQ(errOnTerminal.err, ShownPath(err));
}

}  // namespace
