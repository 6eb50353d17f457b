// How the new data file takes the old one's place: the order of the calls
// that make it durable, and runs ended by signals leaving nothing behind,
// for unnamed temporary files and for the named ones of file systems
// without them.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "tests/support/fault_run.h"
#include "tests/support/fixtures.h"

namespace {

using namespace testing_support;

const std::string kPrevious = "3\nprevious model, kept by every failed run\n";

size_t IndexOf(const std::vector<LoggedCall>& calls, const std::function<bool(const LoggedCall&)>& match) {
  for (size_t i = 0; i < calls.size(); ++i)
    if (match(calls[i])) return i;
  return calls.size();
}

// fsync of the new data, then its name (link of the unnamed file, or the
// named file already there), the rename over the data file, and the fsync of
// the directory, in that order and nothing of them missing.
TEST(Commit, DataSyncedThenRenamedThenDirectorySynced) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary file" : "named temporary file");
    ScratchRoot root("order");
    fs::create_directories(root.Path() / "tmp");
    WriteFile(root.DataFile(), kPrevious);
    const fs::path input = root.Path() / "tri.3ds";
    WriteFile(input, fixtures::OneTriangle());
    const fs::path log = root.Path() / "calls.log";
    auto run = RunConverter({input.string()}, root, WithInjector(root, {}, log, [unnamed] {
                              if (!unnamed) setenv("MESHVANE_NO_TMPFILE", "1", 1);
                            }));
    ASSERT_EQ(run.status, 0) << run.err;
    const auto calls = ReadCallLog(log);
    const std::string etc = root.Etc().string();
    const std::string tempPrefix = etc + "/.teapot.data.tmp.";
    const size_t write = IndexOf(calls, [&](const LoggedCall& c) { return c.function == "write"; });
    const size_t dataSync = IndexOf(calls, [&](const LoggedCall& c) {
      return c.function == "fsync" && (c.path == etc + "/(unnamed)" || c.path.rfind(tempPrefix, 0) == 0);
    });
    const size_t link = IndexOf(calls, [&](const LoggedCall& c) { return c.function == "linkat"; });
    const size_t rename = IndexOf(calls, [&](const LoggedCall& c) {
      return c.function == "rename" && c.path == root.DataFile().string();
    });
    const size_t dirSync = IndexOf(calls, [&](const LoggedCall& c) { return c.function == "fsync" && c.path == etc; });
    ASSERT_LT(write, calls.size());
    EXPECT_LT(write, dataSync);
    EXPECT_LT(dataSync, rename);
    if (unnamed) {
      EXPECT_LT(dataSync, link);
      EXPECT_LT(link, rename);
    } else {
      EXPECT_EQ(link, calls.size());  // a named file needs no link
    }
    EXPECT_LT(rename, dirSync);
    EXPECT_LT(dirSync, calls.size());
    EXPECT_EQ(ReadFile(root.DataFile()), fixtures::kOneTriangleData);
  }
}

// Kernels and file systems without unnamed files answer O_TMPFILE with
// EOPNOTSUPP, EISDIR (O_TMPFILE unknown, O_DIRECTORY seen) or EINVAL: each is
// a named temporary file beside the data file instead. Any other error is
// the run's failure, named.
TEST(Commit, UnnamedFilesRefusedFallBackToANamedOne) {
  for (const int error : {EOPNOTSUPP, EISDIR, EINVAL, ENOSPC}) {
    SCOPED_TRACE(strerror(error));
    ScratchRoot root("tmpfile");
    fs::create_directories(root.Path() / "tmp");
    const fs::path input = root.Path() / "tri.3ds";
    WriteFile(input, fixtures::OneTriangle());
    const fs::path log = root.Path() / "calls.log";
    auto run = RunConverter({input.string()}, root, WithInjector(root, {}, log, [error] {
                              setenv("MESHVANE_NO_TMPFILE", std::to_string(error).c_str(), 1);
                            }));
    const auto calls = ReadCallLog(log);
    const std::string tempPrefix = root.Etc().string() + "/.teapot.data.tmp.";
    const bool named = std::any_of(calls.begin(), calls.end(), [&](const LoggedCall& c) {
      return c.function == "open" && c.path.rfind(tempPrefix, 0) == 0;
    });
    if (error == ENOSPC) {
      EXPECT_EQ(run.status, 3);
      EXPECT_EQ(run.err, "\aERROR: Unable to create output file.\n\tcannot create a temporary file in " +
                             root.Etc().string() + ": " + strerror(error) + "\n");
      EXPECT_FALSE(named);
      EXPECT_FALSE(fs::exists(root.DataFile()));
    } else {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_TRUE(named);
      EXPECT_EQ(ReadFile(root.DataFile()), fixtures::kOneTriangleData);
    }
    EXPECT_TRUE(root.StrayFiles().empty());
  }
}

// A temporary file that cannot be removed after a failed commit is named.
TEST(Commit, TemporaryFileThatCannotBeRemovedIsNamed) {
  ScratchRoot root("leftover");
  fs::create_directories(root.Path() / "tmp");
  WriteFile(root.DataFile(), kPrevious);
  const fs::path input = root.Path() / "tri.3ds";
  WriteFile(input, fixtures::OneTriangle());
  auto run = RunConverter({input.string()}, root,
                          WithInjector(root, {"rename", 1, std::to_string(EIO) + ",unlink:1:" + std::to_string(EACCES)},
                                       root.Path() / "calls.log",
                                       [] { setenv("MESHVANE_NO_TMPFILE", "1", 1); }));
  EXPECT_EQ(run.status, 3);
  ASSERT_EQ(root.StrayFiles().size(), 1u);
  const fs::path left = root.Etc() / root.StrayFiles().front();
  EXPECT_EQ(run.err, "\aERROR: Unable to close output file\n\tcannot rename the new data file over " +
                         root.DataFile().string() + ": Input/output error\n\tcannot remove the temporary file " +
                         left.string() + ": Permission denied\n");
  EXPECT_EQ(ReadFile(root.DataFile()), kPrevious);
}

// Big enough that a run is still writing when it is signalled.
const fs::path& LargeInput() {
  static const fs::path path = [] {
    std::vector<tds::Vertex> grid;
    std::vector<tds::Face> faces;
    for (int i = 0; i < 30000; ++i) grid.push_back({float(i % 256), float(i / 256), float(i % 7) * 0.25f});
    for (uint16_t i = 0; i + 257 < 30000; ++i) faces.push_back({i, uint16_t(i + 1), uint16_t(i + 257)});
    const tds::Bytes object = tds::Object("Big", grid, faces);
    tds::Bytes editor;
    for (int i = 0; i < 40; ++i) tds::Append(editor, object);
    // In a scratch folder that goes when the test process ends.
    static const ScratchRoot folder("large-input");
    fs::path file = folder.Path() / "large.3ds";
    WriteFile(file, tds::Chunk(tds::kMain, tds::Chunk(tds::kVersion, tds::U32(3)), tds::Chunk(tds::kEditor, editor)));
    return file;
  }();
  return path;
}

// True once `pid` holds a file under `dir` (named or not) of over 1 MiB.
bool IsWritingUnder(pid_t pid, const std::string& dir) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* listing = opendir(fds.c_str());
  if (listing == nullptr) return false;
  bool writing = false;
  while (dirent* entry = readdir(listing)) {
    const std::string fd = fds + "/" + entry->d_name;
    char target[4096];
    ssize_t n = readlink(fd.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    struct stat info {};
    if (std::string(target).rfind(dir, 0) == 0 && stat(fd.c_str(), &info) == 0 && info.st_size > (1 << 20))
      writing = true;
  }
  closedir(listing);
  return writing;
}

TEST(Commit, SignalledRunsLeaveNothingBehind) {
  struct Case {
    int signal;
    bool unnamed;
  } cases[] = {{SIGINT, true},  {SIGTERM, true},  {SIGKILL, true},  {SIGHUP, true},
               {SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGQUIT, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << strsignal(c.signal) << (c.unnamed ? ", unnamed" : ", named"));
    ScratchRoot root("signal");
    fs::create_directories(root.Path() / "tmp");
    WriteFile(root.DataFile(), kPrevious);
    const bool unnamed = c.unnamed;
    pid_t pid = StartConverter({LargeInput().string()}, root.Path(), root.Path() / "out", root.Path() / "err",
                               WithInjector(root, {}, "/dev/null", [unnamed] {
                                 struct rlimit noCore = {0, 0};  // SIGQUIT would dump one
                                 setrlimit(RLIMIT_CORE, &noCore);
                                 if (!unnamed) setenv("MESHVANE_NO_TMPFILE", "1", 1);
                               }));
    bool signalled = false;
    for (int i = 0; i < 60000 && !signalled; ++i) {
      if (IsWritingUnder(pid, root.Etc().string())) {
        kill(pid, c.signal);
        signalled = true;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    const int status = WaitStatus(pid);
    ASSERT_TRUE(signalled);
    EXPECT_EQ(status, 128 + c.signal);  // it dies of the signal, as before
    EXPECT_EQ(ReadFile(root.DataFile()), kPrevious);
    EXPECT_TRUE(root.StrayFiles().empty());
  }
  fs::remove(LargeInput());
}

}  // namespace
