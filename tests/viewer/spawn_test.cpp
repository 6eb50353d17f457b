// How the converter starts the viewer, seen from inside the viewer: a fake
// one at the root's boot/beos/apps/GLTeapot records its process group, its
// signal dispositions and mask, and where its standard streams point.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <sstream>
#include <thread>

#include "tests/support/fixtures.h"
#include "tests/support/run_program.h"

namespace {

using namespace testing_support;

// A pseudo-terminal the test holds open: `slave` is what a person's console
// looks like to the converter.
struct Terminal {
  Terminal() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) {
      name = ptsname(master);
      slave = open(name.c_str(), O_RDWR | O_NOCTTY);
    }
  }
  ~Terminal() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  int master = -1, slave = -1;
  std::string name;
};

std::map<std::string, std::string> ReadRecord(const fs::path& path) {
  // The viewer runs in the background: wait for its record, or give up.
  for (int i = 0; i < 200 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::map<std::string, std::string> record;
  std::istringstream lines(ReadFile(path));
  for (std::string line; std::getline(lines, line);) {
    const size_t space = line.find(' ');
    record[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
  }
  return record;
}

enum class Stream { kFile, kTerminal, kPipe };

TEST(ViewerStart, NeverInTheWayOfTheConvertersCaller) {
  struct Case {
    const char* name;
    Stream out, err;
  } cases[] = {
      {"output to files", Stream::kFile, Stream::kFile},
      {"errors on a terminal", Stream::kFile, Stream::kTerminal},
      {"output on a terminal, errors through a pipe", Stream::kTerminal, Stream::kPipe},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchRoot root;
    fs::copy_file(FAKE_VIEWER_EXE, root.Apps() / "GLTeapot");
    const fs::path input = root.Path() / "tri.3ds";
    WriteFile(input, fixtures::OneTriangle());
    Terminal terminal;
    ASSERT_GE(terminal.slave, 0);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    auto run = RunConverter({input.string()}, root, [&] {
      // What a shell line "meshvane f.3ds &" in a script leaves behind, and more.
      signal(SIGINT, SIG_IGN);
      signal(SIGQUIT, SIG_IGN);
      signal(SIGTERM, SIG_IGN);
      signal(SIGUSR1, SIG_IGN);
      signal(SIGHUP, SIG_IGN);  // as under nohup
      sigset_t blocked;
      sigemptyset(&blocked);
      sigaddset(&blocked, SIGUSR2);
      sigaddset(&blocked, SIGALRM);
      sigaddset(&blocked, SIGCHLD);
      sigprocmask(SIG_BLOCK, &blocked, nullptr);
      dup2(pipeEnds[0], 0);  // input a pipe, as in "producer | meshvane f.3ds"
      const Stream streams[] = {c.out, c.err};
      for (int fd = 1; fd <= 2; ++fd) {
        if (streams[fd - 1] == Stream::kTerminal) dup2(terminal.slave, fd);
        if (streams[fd - 1] == Stream::kPipe) dup2(pipeEnds[1], fd);
      }
    });
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    ASSERT_EQ(run.status, 0);

    auto record = ReadRecord(root.Apps() / "viewer-record");
    ASSERT_FALSE(record.empty()) << "the fake viewer never ran";
    // A process group of its own, not the converter's (which is ours).
    EXPECT_EQ(record["pgid"], record["pid"]);
    EXPECT_NE(record["pgid"], std::to_string(getpgrp()));
    // Defaults everywhere but SIGHUP, which nohup asked for; nothing blocked.
    EXPECT_EQ(record["ignored"], std::to_string(SIGHUP));
    EXPECT_EQ(record["blocked"], "");
    const auto expected = [&](Stream s) { return s == Stream::kTerminal ? terminal.name : std::string("/dev/null"); };
    EXPECT_EQ(record["fd0"], "/dev/null");
    EXPECT_EQ(record["fd1"], expected(c.out));
    EXPECT_EQ(record["fd2"], expected(c.err));
    // The converter was given the pipe's two ends as well; on a terminal the
    // viewer gets the end of the converter's wait for it, and only that.
    EXPECT_EQ(record["others"], c.out == Stream::kTerminal ? "3" : "");
    EXPECT_EQ(record["ready"], c.out == Stream::kTerminal ? "3" : "");
  }
}

}  // namespace
