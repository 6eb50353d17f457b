// What reaches a terminal: names and paths with control bytes are shown
// escaped there, and kept byte for byte in a file or a pipe; and a report
// that cannot be written fails the run with its reason.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "tests/support/fixtures.h"
#include "tests/support/run_program.h"

namespace {

using namespace testing_support;

// Runs the converter with standard output and error on one raw terminal (no
// line-end translation) and returns all that reached it.
RunResult RunOnTerminal(const std::vector<std::string>& args, const ScratchRoot& root) {
  int master = -1, terminal = -1;
  if (openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0) return {};
  termios raw{};
  tcgetattr(terminal, &raw);
  cfmakeraw(&raw);
  tcsetattr(terminal, TCSANOW, &raw);
  const fs::path unused = root.Path() / "unused";
  const pid_t pid = StartConverter(args, root.Path(), unused, unused, [terminal] {
    dup2(terminal, 1);
    dup2(terminal, 2);
  });
  close(terminal);
  RunResult result;
  char buffer[4096];
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) result.out.append(buffer, size_t(n));
  close(master);
  result.status = WaitStatus(pid);
  return result;
}

// Every control byte of `text` as a terminal is shown it.
std::string Escaped(const std::string& text) {
  std::string shown;
  for (char letter : text) {
    const auto c = static_cast<unsigned char>(letter);
    if (c >= 0x20 && c != 0x7F) {
      shown.push_back(letter);
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02x", c);
      shown += hex;
    }
  }
  return shown;
}

TEST(Terminal, ControlBytesInNamesAndPathsAreEscapedOnlyOnATerminal) {
  const std::string names[] = {
      "\x1b]0;owned\x07",                              // a window title
      "\x1b[2J\x1b[H",                                 // clear the screen
      "x\n\nTranslation Complete.\r",                  // a forged line
      std::string("tab\tdel\x7f", 8),
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(Escaped(name));
    ScratchRoot root("terminal");
    const fs::path input = root.Path() / ("in\x1b[31m\r" + std::to_string(name.size()) + ".3ds");
    WriteFile(input, tds::Chunk(tds::kMain, tds::Chunk(tds::kVersion, tds::U32(3)),
                                tds::Chunk(tds::kEditor, tds::Object(name, fixtures::TriangleVertices(),
                                                                    {{0, 1, 2}}))));
    const RunResult piped = RunConverter({input.string()}, root);
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_NE(piped.out.find("\n\t" + name + " - Named Object"), std::string::npos);
    EXPECT_NE(piped.out.find(input.string()), std::string::npos);

    const RunResult shown = RunOnTerminal({input.string()}, root);
    ASSERT_EQ(shown.status, 0);
    std::string expected = piped.out;
    expected.replace(expected.find(input.string()), input.string().size(), Escaped(input.string()));
    expected.replace(expected.find("\n\t" + name), name.size() + 2, "\n\t" + Escaped(name));
    // Standard error shares the terminal: where the data went follows.
    expected += "\tthe data file " + root.DataFile().string() + " holds 1 face\n";
    EXPECT_EQ(shown.out, expected);
  }
  // A path the converter cannot open, named on standard error.
  ScratchRoot root("terminal");
  const std::string missing = (root.Path() / "no\x1b]0;such\x07").string();
  const RunResult shown = RunOnTerminal({missing}, root);
  EXPECT_EQ(shown.status, 2);
  EXPECT_EQ(shown.out.find('\x1b'), std::string::npos) << Escaped(shown.out);
  EXPECT_NE(shown.out.find("Unable to load file " + Escaped(missing) + "\n"), std::string::npos) << Escaped(shown.out);
}

// The viewer's line about its picture belongs before the prompt: on a
// terminal the converter waits (for a bounded time) until the viewer is
// ready. A viewer with a window says so by closing the descriptor it was
// given as soon as its window is mapped; one drawing a picture (no display,
// or one that cannot be opened) keeps it until it ends.
TEST(Terminal, AViewersLineComesBeforeTheConverterEndsUnlessItHasAWindow) {
  struct Case {
    const char* name;
    const char* display;  // nullptr: none
    const char* viewer;
    bool lineBeforeTheEnd;
  } cases[] = {
      {"without a display", nullptr, "#!/bin/sh\nsleep 1\necho 'viewer: picture drawn'\n", true},
      {"a display that cannot be opened", ":7", "#!/bin/sh\nsleep 1\necho 'viewer: picture drawn'\n", true},
      {"a window mapped", ":7", "#!/bin/sh\nexec 3>&-\nsleep 1\necho 'viewer: picture drawn'\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchRoot root("headless");
    const fs::path viewer = root.Apps() / "GLTeapot";
    WriteFile(viewer, c.viewer);
    fs::permissions(viewer, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    const fs::path input = root.Path() / "tri.3ds";
    WriteFile(input, fixtures::OneTriangle());
    int master = -1, terminal = -1;
    ASSERT_EQ(openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
    const fs::path unused = root.Path() / "unused";
    const char* display = c.display;
    const pid_t pid = StartConverter({input.string()}, root.Path(), unused, unused, [terminal, display] {
      dup2(terminal, 1);
      dup2(terminal, 2);
      if (display != nullptr) {
        setenv("DISPLAY", display, 1);
      } else {
        unsetenv("DISPLAY");
      }
    });
    close(terminal);
    EXPECT_EQ(WaitStatus(pid), 0);
    // What had reached the terminal when the converter ended.
    fcntl(master, F_SETFL, O_NONBLOCK);
    std::string shown;
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, size_t(n));
    EXPECT_NE(shown.find("Translation Complete."), std::string::npos);
    EXPECT_EQ(shown.find("viewer: picture drawn") != std::string::npos, c.lineBeforeTheEnd) << shown;
    close(master);
  }
}

// A converted model whose report was lost is no success.
TEST(Terminal, AReportThatCannotBeWrittenFailsTheRun) {
  ScratchRoot root("full");
  const fs::path input = root.Path() / "tri.3ds";
  WriteFile(input, fixtures::OneTriangle());
  const RunResult run = RunConverter({input.string()}, root, [] {
    const int full = open("/dev/full", O_WRONLY);
    dup2(full, 1);
  });
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.err, "\tcannot write the report to standard output: No space left on device\n");
  EXPECT_EQ(ReadFile(root.DataFile()), fixtures::kOneTriangleData);  // committed all the same
}

}  // namespace
