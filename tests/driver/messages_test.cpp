// The driver's notes on standard error, seen as a person at a terminal and
// as a script through a pipe sees them: the lines meant for a terminal only
// appear there, the others in both, and standard output (the report) is the
// same byte for byte either way. Then the viewer switch and the root hints.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/support/fixtures.h"
#include "tests/support/run_program.h"

namespace {

using namespace testing_support;

const std::string kBanner = "\nMeshvane\nby Tarrow\n";

enum class ErrorStream { kTerminal, kPipe };

// Everything the other end of a pty or pipe holds once the writer is gone.
std::string Drain(int fd) {
  std::string all;
  char chunk[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) break;
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) break;  // EIO once a pty's last slave is closed
    all.append(chunk, size_t(n));
  }
  return all;
}

// Runs the converter with standard error on a pseudo-terminal (raw, so line
// ends arrive as written) or a pipe; standard output goes to a file.
RunResult RunWithErrorsOn(ErrorStream stream, const std::vector<std::string>& args, const ScratchRoot& root,
                          const std::function<void()>& more = {}) {
  int reader = -1, writer = -1;
  if (stream == ErrorStream::kTerminal) {
    termios raw{};
    cfmakeraw(&raw);
    EXPECT_EQ(openpty(&reader, &writer, nullptr, &raw, nullptr), 0);
  } else {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    reader = ends[0];
    writer = ends[1];
  }
  RunResult run = RunConverter(args, root, [&] {
    dup2(writer, 2);
    close(writer);
    close(reader);
    if (more) more();
  });
  close(writer);
  run.err = Drain(reader);
  close(reader);
  return run;
}

struct Case {
  const char* name;
  std::string input;              // bytes of in.3ds
  std::vector<std::string> more;  // arguments after in.3ds
  int status;
  std::string errEverywhere;  // on standard error, terminal or not
  std::string errOnTerminal;  // only on a terminal, after errEverywhere
};

TEST(Messages, OnATerminalAndThroughAPipe) {
  const std::string rejected = "\n*** Error: Unable to Translate file: ";
  const std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  const std::string noMain = " does not look like a 3DS file (it does not begin with a Main Chunk, 0x4D4D); ";
  const std::string editorFirst =
      fixtures::AsString(tds::Chunk(tds::kEditor, tds::Object("Tri", fixtures::TriangleVertices(), fixtures::TriangleFaces())));
  tds::Bytes oldVersion = tds::Chunk(tds::kMain, tds::Chunk(tds::kVersion, tds::U32(2)));
  tds::Bytes wrongLength = fixtures::OneTriangle();
  wrongLength[2] ^= 1;
  const Case cases[] = {
      {"a 3DS file", fixtures::AsString(fixtures::OneTriangle()), {}, 0, "", "holds 1 face\n"},
      {"the worked example", fixtures::AsString(fixtures::WorkedExample()), {}, 0, "", "holds 12 faces\n"},
      {"two objects", fixtures::AsString(tds::File(tds::Object("A", fixtures::BoxVertices(), fixtures::BoxFaces()),
                                                   tds::Object("B", fixtures::TriangleVertices(), fixtures::TriangleFaces()))),
       {}, 0, "", "holds 13 faces\n"},
      {"an empty file", "", {}, 0, "", "holds 0 faces\n"},
      {"a text file", text, {}, 0, "\tIN" + noMain + "the model is empty\n", "holds 0 faces\n"},
      {"one byte", "M", {}, 2,
       rejected + "IN\n\n\tChunk header at offset 0 is cut off by the end of the file: it needs 6 bytes, 1 remain\n", ""},
      {"a mesh without a Main Chunk", editorFirst, {}, 0, "\tIN" + noMain + "1 face was found in it all the same\n",
       "holds 1 face\n"},
      {"extra arguments", fixtures::AsString(fixtures::OneTriangle()), {"b.3ds", "c.3ds"}, 0,
       "\tignored 2 arguments after IN: a run converts one file (meshvane --help shows batch use)\n", "holds 1 face\n"},
      {"one extra argument, then a rejection", fixtures::AsString(wrongLength), {"--help"}, 2,
       "\tignored 1 argument after IN: a run converts one file (meshvane --help shows batch use)\n" + rejected +
           "IN\n\n\tSize of file does not match Main Chunk\n",
       ""},
      {"a version below 3", fixtures::AsString(oldVersion), {}, 2,
       rejected + "IN\n\n\tThis translator can only read 3DS files of version 3.0 and higher\n", ""},
      {"a cut-off header", "\x4D\x4D\x06", {}, 2,
       rejected + "IN\n\n\tChunk header at offset 0 is cut off by the end of the file: it needs 6 bytes, 3 remain\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchRoot root;
    const std::string input = (root.Path() / "in.3ds").string();
    WriteFile(input, c.input);
    std::vector<std::string> args{input};
    args.insert(args.end(), c.more.begin(), c.more.end());
    const auto withPath = [&](std::string s) {
      // The search goes on after the path put in: a path holding "IN" is no placeholder.
      for (size_t at = 0; (at = s.find("IN", at)) != std::string::npos; at += input.size()) s.replace(at, 2, input);
      return s;
    };
    const RunResult piped = RunWithErrorsOn(ErrorStream::kPipe, args, root);
    const RunResult onTerminal = RunWithErrorsOn(ErrorStream::kTerminal, args, root);
    EXPECT_EQ(piped.status, c.status);
    EXPECT_EQ(onTerminal.status, c.status);
    EXPECT_EQ(piped.err, withPath(c.errEverywhere));
    const std::string whereLine = c.errOnTerminal.empty() ? "" : "\tthe data file " + root.DataFile().string() + " " +
                                                                     c.errOnTerminal;
    EXPECT_EQ(onTerminal.err, withPath(c.errEverywhere) + whereLine);
    EXPECT_EQ(onTerminal.out, piped.out);
    EXPECT_EQ(piped.out.rfind(kBanner + "\nAttempting to open 3DS binary file: " + input + "  ", 0), 0u);
  }
}

TEST(Messages, BareCommandPointsAtHelp) {
  ScratchRoot root;
  for (ErrorStream stream : {ErrorStream::kPipe, ErrorStream::kTerminal}) {
    const RunResult run = RunWithErrorsOn(stream, {}, root);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, kBanner);
    EXPECT_EQ(run.err, "\nUsage: meshvane [.3DS file to process] \n\n\tfor the usage, run meshvane --help\n");
  }
}

// A fake viewer (tests/viewer/fake_viewer.cpp) at the root's
// boot/beos/apps/GLTeapot leaves its record when it is started.
TEST(Messages, ViewerSwitch) {
  struct SwitchCase {
    const char* value;  // nullptr: unset
    bool started;
    std::string err;
  } cases[] = {
      {nullptr, true, ""},
      {"", true, ""},
      {"none", false, ""},
      {"off", true,
       "\tMESHVANE_VIEWER=off is not understood (only \"none\" is, to start no viewer); the viewer is started\n"},
      {"NONE", true,
       "\tMESHVANE_VIEWER=NONE is not understood (only \"none\" is, to start no viewer); the viewer is started\n"},
  };
  std::string firstOut;
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
    ScratchRoot root;
    fs::copy_file(FAKE_VIEWER_EXE, root.Apps() / "GLTeapot");
    const fs::path input = root.Path() / "tri.3ds";
    WriteFile(input, fixtures::OneTriangle());
    const RunResult run = RunConverter({input.string()}, root, [&] {
      if (c.value == nullptr) {
        unsetenv("MESHVANE_VIEWER");
      } else {
        setenv("MESHVANE_VIEWER", c.value, 1);
      }
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(ReadFile(root.DataFile()), fixtures::kOneTriangleData);
    // The report and the completion message are the same whether or not a
    // viewer is started.
    const std::string out = run.out.substr(run.out.find("  ") + 2);
    if (firstOut.empty()) firstOut = out;
    EXPECT_EQ(out, firstOut);
    // A viewer that is started has been executed by the time the converter
    // ends: its record comes within moments (ten seconds allowed, for a busy
    // machine); half a second without one is a viewer not started.
    const fs::path record = root.Apps() / "viewer-record";
    const int waits = c.started ? 1000 : 50;
    for (int i = 0; i < waits && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(fs::exists(record), c.started);
  }
}

// The second line after a data file that cannot be created says what is
// wrong with the root, by its real cause.
TEST(Messages, RootHintByCause) {
  const auto hint = [](const ScratchRoot& root, const std::string& named, const std::string& why) {
    return "\tthe emulated BeOS root " + (root.Path() / named).string() + " (from MESHVANE_BEOS_ROOT) is not usable: " +
           why + "; set MESHVANE_BEOS_ROOT to a directory that holds boot/beos/etc\n";
  };
  struct RootCase {
    const char* name;
    std::string named;  // under the scratch directory
    std::function<void(const ScratchRoot&)> arrange;
    std::string culprit;  // under the scratch directory
    std::string why;
  } cases[] = {
      {"the root is missing", "nowhere", {}, "nowhere", " is missing"},
      {"its boot is missing", "bare", [](const ScratchRoot& r) { fs::create_directory(r.Path() / "bare"); }, "bare/boot",
       " is missing"},
      {"the root is a file", "file", [](const ScratchRoot& r) { WriteFile(r.Path() / "file", "x"); }, "file",
       " is not a folder"},
      {"etc is a file", ".",
       [](const ScratchRoot& r) {
         fs::remove_all(r.Etc());
         WriteFile(r.Etc(), "x");
       },
       "./boot/beos/etc", " is not a folder"},
      {"beos is a file", ".",
       [](const ScratchRoot& r) {
         fs::remove_all(r.Path() / "boot/beos");
         WriteFile(r.Path() / "boot/beos", "x");
       },
       "./boot/beos", " is not a folder"},
  };
  for (const RootCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchRoot root;
    if (c.arrange) c.arrange(root);
    const fs::path input = root.Path() / "tri.3ds";
    WriteFile(input, fixtures::OneTriangle());
    const std::string named = (root.Path() / c.named).string();
    const RunResult run =
        RunConverter({input.string()}, root, [&] { setenv("MESHVANE_BEOS_ROOT", named.c_str(), 1); });
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err.rfind("\aERROR: Unable to create output file.\n", 0), 0u) << run.err;
    const std::string expected = hint(root, c.named, (root.Path() / c.culprit).string() + c.why);
    ASSERT_GE(run.err.size(), expected.size()) << run.err;
    EXPECT_EQ(run.err.substr(run.err.size() - expected.size()), expected);
  }
}

// An etc the user may not write in: as root, the converter runs as nobody.
TEST(Messages, RootHintForAFolderThatMayNotBeWritten) {
  ScratchRoot root;
  const fs::path input = root.Path() / "tri.3ds";
  WriteFile(input, fixtures::OneTriangle());
  ASSERT_EQ(chmod(root.Path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(input.c_str(), 0644), 0);
  ASSERT_EQ(chmod(root.Etc().c_str(), 0555), 0);
  const RunResult run = RunConverter({input.string()}, root, [] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(125);
  });
  chmod(root.Etc().c_str(), 0755);
  EXPECT_EQ(run.status, 3) << run.err;
  const std::string expected = "\tthe emulated BeOS root " + root.Path().string() +
                               " (from MESHVANE_BEOS_ROOT) is not usable: you may not write in " + root.Etc().string() +
                               " (Permission denied); set MESHVANE_BEOS_ROOT to a directory that holds boot/beos/etc\n";
  ASSERT_GE(run.err.size(), expected.size()) << run.err;
  EXPECT_EQ(run.err.substr(run.err.size() - expected.size()), expected);
}

}  // namespace
