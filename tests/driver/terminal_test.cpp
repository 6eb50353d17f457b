// What reaches a terminal: names and paths with control bytes are shown
// escaped there, and kept byte for byte in a file or a pipe, each standard
// stream by its own terminal; and a report that cannot be written fails the
// run with its reason.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "tests/support/fixtures.h"
#include "tests/support/run_program.h"
#include "tests/support/steering.h"
#include "tests/support/terminal.h"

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
  result.out = ReadUntilClosed(master);
  close(master);
  result.status = WaitStatus(pid);
  return result;
}

// Runs the converter with one of its streams on a raw terminal and the other
// in a file: what each received, the terminal's in `out` or `err` by stream.
enum class OnTerminal { kOutput, kErrors };
RunResult RunSplit(OnTerminal which, const std::vector<std::string>& args, const ScratchRoot& root) {
  int master = -1, terminal = -1;
  termios raw{};
  cfmakeraw(&raw);
  if (openpty(&master, &terminal, nullptr, &raw, nullptr) != 0) return {};
  const fs::path file = root.Path() / "stream.txt";
  const int fileFd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const fs::path unused = root.Path() / "unused";
  const pid_t pid = StartConverter(args, root.Path(), unused, unused, [&] {
    dup2(terminal, which == OnTerminal::kOutput ? 1 : 2);
    dup2(fileFd, which == OnTerminal::kOutput ? 2 : 1);
  });
  close(terminal);
  close(fileFd);
  RunResult result;
  const std::string shown = ReadUntilClosed(master);
  close(master);
  result.status = WaitStatus(pid);
  (which == OnTerminal::kOutput ? result.out : result.err) = shown;
  (which == OnTerminal::kOutput ? result.err : result.out) = ReadFile(file);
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

// The converter with standard output and standard error each on the one
// terminal or in a file of its own; what reached the terminal is returned
// as the text of the stream(s) on it (both: in `out`).
RunResult RunSplit(const std::vector<std::string>& args, const fs::path& root, const fs::path& scratch,
                   bool outOnTerminal, bool errOnTerminal, const std::function<void()>& inChild = {}) {
  Terminal terminal;
  if (!terminal.Usable()) return {};
  const fs::path outFile = scratch / "stdout.txt", errFile = scratch / "stderr.txt";
  const pid_t pid = StartConverter(args, root, outFile, errFile, [&] {
    if (outOnTerminal) terminal.Becomes(1);
    if (errOnTerminal) terminal.Becomes(2);
    if (inChild) inChild();
  });
  return CollectSplit(terminal, pid, outOnTerminal, errOnTerminal, outFile, errFile);
}

// Every message that names outside text, each on a terminal: the path of
// the input, of the emulated root (its data file, its viewer), the value of
// MESHVANE_VIEWER. Each is shown escaped, and nothing reaches the terminal
// raw.
TEST(Terminal, EveryMessageShowsOutsideTextEscaped) {
  struct Case {
    const char* what;
    std::function<std::vector<std::string>(const fs::path& dir, const fs::path& root)> prepare;
    std::function<std::string(const fs::path& dir, const fs::path& root)> expected;
    int status;
    bool rootIsAFile = false;
  };
  const auto input = [](const fs::path& dir) { return dir / ("in" + kSteering + ".3ds"); };
  const Case cases[] = {
      {"an input that cannot be opened",
       [&](const fs::path& dir, const fs::path&) -> std::vector<std::string> { return {input(dir).string()}; },
       [&](const fs::path& dir, const fs::path&) { return "\n\tERROR: Unable to load file " + ShownPath(input(dir)) + "\n"; },
       2},
      {"arguments ignored",
       [&](const fs::path& dir, const fs::path&) -> std::vector<std::string> {
         WriteFile(input(dir), fixtures::OneTriangle());
         return {input(dir).string(), "more"};
       },
       [&](const fs::path& dir, const fs::path&) { return "\tignored 1 argument after " + ShownPath(input(dir)) + ": "; },
       0},
      {"no 3DS file",
       [&](const fs::path& dir, const fs::path&) -> std::vector<std::string> {
         WriteFile(input(dir), tds::Chunk(tds::kVersion, tds::U32(3)));
         return {input(dir).string()};
       },
       [&](const fs::path& dir, const fs::path&) { return std::string("\t") + ShownPath(input(dir)) + " does not look like a 3DS file"; },
       0},
      {"a rejected file",
       [&](const fs::path& dir, const fs::path&) -> std::vector<std::string> {
         WriteFile(input(dir), tds::Chunk(tds::kMain, tds::Chunk(tds::kVersion, tds::U32(2))));
         return {input(dir).string()};
       },
       [&](const fs::path& dir, const fs::path&) {
         return "\n*** Error: Unable to Translate file: " + ShownPath(input(dir)) + "\n\n";
       },
       2},
      {"where the data went",
       [&](const fs::path& dir, const fs::path&) -> std::vector<std::string> {
         WriteFile(input(dir), fixtures::OneTriangle());
         return {input(dir).string()};
       },
       [](const fs::path&, const fs::path& root) {
         return "\tthe data file " + ShownPath(root / "boot/beos/etc/teapot.data") + " holds 1 face\n";
       },
       0},
      {"a root that is not usable",
       [&](const fs::path& dir, const fs::path&) -> std::vector<std::string> {
         WriteFile(input(dir), fixtures::OneTriangle());
         return {input(dir).string()};
       },
       [](const fs::path&, const fs::path& root) {
         return "\tthe emulated BeOS root " + ShownPath(root) + " (from MESHVANE_BEOS_ROOT) is not usable: ";
       },
       3, true},
      {"a viewer refused",
       [&](const fs::path& dir, const fs::path& root) -> std::vector<std::string> {
         WriteFile(input(dir), fixtures::OneTriangle());
         const fs::path viewer = root / "boot/beos/apps/GLTeapot";
         WriteFile(viewer, "#!/bin/sh\n");
         fs::permissions(viewer, fs::perms::all);  // others may write it
         return {input(dir).string()};
       },
       [](const fs::path&, const fs::path& root) {
         return "\tthe viewer was not started: " + ShownPath(root / "boot/beos/apps/GLTeapot");
       },
       0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    ScratchRoot scratch("steering");
    const fs::path root = scratch.Path() / ("root" + kSteering);
    if (test.rootIsAFile) {
      WriteFile(root, "");
    } else {
      fs::create_directories(root / "boot/beos/etc");
      fs::create_directories(root / "boot/beos/apps");
    }
    const std::vector<std::string> args = test.prepare(scratch.Path(), root);
    const RunResult shown = RunSplit(args, root, scratch.Path(), true, true);
    EXPECT_EQ(shown.status, test.status);
    EXPECT_NE(shown.out.find(test.expected(scratch.Path(), root)), std::string::npos) << ShownPath(shown.out);
    EXPECT_EQ(SteeringBytes(shown.out), "") << ShownPath(shown.out);
  }
  // A value of MESHVANE_VIEWER from outside.
  ScratchRoot root("steering");
  const fs::path tri = root.Path() / "tri.3ds";
  WriteFile(tri, fixtures::OneTriangle());
  const RunResult shown =
      RunSplit({tri.string()}, root.Path(), root.Path(), true, true, [] { setenv("MESHVANE_VIEWER", kSteering.c_str(), 1); });
  EXPECT_EQ(shown.status, 0);
  EXPECT_NE(shown.out.find("\tMESHVANE_VIEWER=" + kSteeringShown + " is not understood"), std::string::npos)
      << ShownPath(shown.out);
  EXPECT_EQ(SteeringBytes(shown.out), "") << ShownPath(shown.out);
}

// Standard output on a terminal and standard error in a file, then the
// other way round: each stream escapes by its own terminal alone, and the
// one in a file keeps every byte, the report as a pipe gets it.
TEST(Terminal, EachStreamFollowsItsOwnTerminal) {
  ScratchRoot scratch("split");
  const fs::path root = scratch.Path() / ("root" + kSteering);
  fs::create_directories(root / "boot/beos/etc");
  fs::create_directories(root / "boot/beos/apps");
  const fs::path input = scratch.Path() / ("in" + kSteering + ".3ds");
  WriteFile(input, tds::File(tds::Object(kSteering, fixtures::TriangleVertices(), fixtures::TriangleFaces())));
  // Outside text on both streams: the input's path and the object's name in
  // the report; the path and MESHVANE_VIEWER's value in the messages.
  const std::vector<std::string> args = {input.string(), "more"};
  const auto viewerValue = [] { setenv("MESHVANE_VIEWER", kSteering.c_str(), 1); };
  const RunResult piped = RunSplit(args, root, scratch.Path(), false, false, viewerValue);
  ASSERT_EQ(piped.status, 0) << piped.err;
  ASSERT_NE(piped.out.find("binary file: " + input.string() + "  "), std::string::npos);
  ASSERT_NE(piped.out.find("\n\t" + kSteering + " - Named Object"), std::string::npos);
  ASSERT_NE(piped.err.find("after " + input.string() + ": "), std::string::npos);
  ASSERT_NE(piped.err.find("MESHVANE_VIEWER=" + kSteering + " is"), std::string::npos);

  std::string outShown = piped.out;
  outShown.replace(outShown.find(input.string()), input.string().size(), ShownPath(input));
  outShown.replace(outShown.find("\n\t" + kSteering), kSteering.size() + 2, "\n\t" + kSteeringShown);
  // On a terminal, where the data went comes before the viewer's start.
  std::string errShown = ShownPath(piped.err);
  errShown.insert(errShown.find("\tMESHVANE_VIEWER="),
                  "\tthe data file " + ShownPath(root / "boot/beos/etc/teapot.data") + " holds 1 face\n");

  const RunResult outOnTerminal = RunSplit(args, root, scratch.Path(), true, false, viewerValue);
  EXPECT_EQ(outOnTerminal.status, 0);
  EXPECT_EQ(outOnTerminal.out, outShown);
  EXPECT_EQ(outOnTerminal.err, piped.err);

  const RunResult errOnTerminal = RunSplit(args, root, scratch.Path(), false, true, viewerValue);
  EXPECT_EQ(errOnTerminal.status, 0);
  EXPECT_EQ(errOnTerminal.out, piped.out);
  EXPECT_EQ(errOnTerminal.err, errShown);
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

// Each stream is escaped by its own terminal test: with standard output on a
// terminal and standard error in a file, and the other way round, only the
// stream on the terminal shows the control bytes escaped.
TEST(Terminal, EachStreamIsEscapedOnlyWhenItIsOnATerminal) {
  ScratchRoot root("split");
  const std::string name = "\x1b]0;owned\x07";
  const fs::path good = root.Path() / "good\x1b[31m.3ds", old = root.Path() / "old\x1b[31m.3ds",
                 missing = root.Path() / "no\x1b]0;such\x07";
  WriteFile(good, tds::Chunk(tds::kMain, tds::Chunk(tds::kVersion, tds::U32(3)),
                             tds::Chunk(tds::kEditor, tds::Object(name, fixtures::TriangleVertices(), {{0, 1, 2}}))));
  WriteFile(old, tds::Chunk(tds::kMain, tds::Chunk(tds::kVersion, tds::U32(2))));
  struct Case {
    const char* what;
    fs::path input;
    int status;
    std::vector<std::string> inReport;  // raw texts the report holds, escaped on a terminal
    std::vector<std::string> inErrors;  // the same for standard error
  } cases[] = {
      {"a converted file", good, 0, {name + " - Named Object", good.string()}, {}},
      {"a rejected file", old, 2, {old.string()}, {"Unable to Translate file: " + old.string()}},
      {"a missing file", missing, 2, {missing.string()}, {"Unable to load file " + missing.string()}},
  };
  for (const Case& c : cases) {
    for (const OnTerminal which : {OnTerminal::kOutput, OnTerminal::kErrors}) {
      SCOPED_TRACE(std::string(c.what) + (which == OnTerminal::kOutput ? ", output on the terminal" : ", errors on it"));
      const RunResult run = RunSplit(which, {c.input.string()}, root);
      EXPECT_EQ(run.status, c.status) << run.err;
      const auto expect = [](const std::string& stream, const std::vector<std::string>& texts, bool terminal) {
        for (const std::string& text : texts) {
          EXPECT_NE(stream.find(terminal ? Escaped(text) : text), std::string::npos) << Escaped(stream);
          if (terminal) {
            EXPECT_EQ(stream.find('\x1b'), std::string::npos) << Escaped(stream);
          }
        }
      };
      expect(run.out, c.inReport, which == OnTerminal::kOutput);
      expect(run.err, c.inErrors, which == OnTerminal::kErrors);
    }
  }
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
