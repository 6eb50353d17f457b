// The rewrite in place: a failure part-way puts the previous content back
// and says so, and an extended attribute that a new file could not get is
// kept by rewriting the old file instead.
#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

#include "tests/support/fault_run.h"
#include "tests/support/fixtures.h"

namespace {

using namespace testing_support;

const std::string kCloseLine = "\aERROR: Unable to close output file\n";

// A previous file long enough that a partial copy would show.
std::string PreviousModel() {
  std::string text = "3\n";
  while (text.size() < (600 << 10)) text += "previous model, kept by every failed run\n";
  return text;
}

struct InPlaceRoot {
  InPlaceRoot() {
    fs::create_directories(root.Path() / "tmp");
    WriteFile(root.DataFile(), PreviousModel());
    fs::create_hard_link(root.DataFile(), root.Path() / "other name");
    input = root.Path() / "input.3ds";
    WriteFile(input, TwoBufferInput());
  }
  RunResult Run(const FaultSpec& fault) {
    return RunConverter({input.string()}, root, WithInjector(root, fault, root.Path() / "calls.log"));
  }
  ScratchRoot root{"inplace"};
  fs::path input;
};

// The calls on the data file of a clean run.
std::vector<LoggedCall> CallsOnTheDataFile(const std::string& function) {
  InPlaceRoot clean;
  EXPECT_EQ(clean.Run({}).status, 0);
  std::vector<LoggedCall> calls;
  for (const LoggedCall& call : ReadCallLog(clean.root.Path() / "calls.log"))
    if (call.function == function && call.path == clean.root.DataFile().string()) calls.push_back(call);
  return calls;
}

TEST(InPlace, AFailurePartWayPutsThePreviousContentBack) {
  const std::vector<LoggedCall> writes = CallsOnTheDataFile("pwrite");
  ASSERT_GT(writes.size(), 10u);  // the copy, then the restore's share is not in a clean run
  const auto only = [](const std::string& function) {
    const std::vector<LoggedCall> calls = CallsOnTheDataFile(function);
    EXPECT_EQ(calls.size(), 1u) << function;
    return calls.empty() ? 0 : calls.front().call;
  };
  struct Case {
    FaultSpec fault;
    std::string line;  // the second line of standard error; DATA is the data file
  };
  const std::string restored = "DATA (the previous content was restored): ";
  const Case cases[] = {
      {{"fallocate", only("fallocate"), std::to_string(ENOSPC)},
       "\tcannot make room for the new data in DATA: No space left on device"},
      {{"pwrite", writes[0].call, std::to_string(EIO)}, "\tcannot copy the new data into " + restored + strerror(EIO)},
      {{"pwrite", writes[1].call, std::to_string(ENOSPC)},
       "\tcannot copy the new data into " + restored + strerror(ENOSPC)},
      {{"pwrite", writes[writes.size() / 2].call, std::to_string(EIO)},
       "\tcannot copy the new data into " + restored + strerror(EIO)},
      {{"pwrite", writes.back().call, std::to_string(EIO)},
       "\tcannot copy the new data into " + restored + strerror(EIO)},
      {{"ftruncate", only("ftruncate"), std::to_string(EIO)}, "\tcannot trim the data file " + restored + strerror(EIO)},
      {{"fsync", only("fsync"), std::to_string(EIO)}, "\tcannot sync the data file " + restored + strerror(EIO)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault.function + " " + std::to_string(c.fault.call));
    InPlaceRoot run;
    const RunResult result = run.Run(c.fault);
    EXPECT_EQ(result.status, 3);
    std::string line = c.line;
    line.replace(line.find("DATA"), 4, run.root.DataFile().string());
    EXPECT_EQ(result.err, kCloseLine + line + "\n");
    // Compared as a whole: a diff of 600 KiB would take minutes to print.
    EXPECT_TRUE(ReadFile(run.root.DataFile()) == PreviousModel()) << "the data file is not the previous one";
    EXPECT_TRUE(ReadFile(run.root.Path() / "other name") == PreviousModel()) << "its other name is not either";
    EXPECT_TRUE(run.root.StrayFiles().empty());
    EXPECT_TRUE(fs::is_empty(run.root.Path() / "tmp"));
  }
}

// Another process cutting the data file short while its previous content is
// read aside: a read that finds nothing is the end of the file, not
// progress, so the run fails at once and says why, and the next run finds
// the data file unlocked.
TEST(InPlace, ADataFileCutShortWhileItIsKeptFailsTheRun) {
  const std::vector<LoggedCall> reads = CallsOnTheDataFile("pread");
  ASSERT_GE(reads.size(), 2u);
  for (const LoggedCall& read : {reads.front(), reads[reads.size() / 2]}) {
    SCOPED_TRACE("pread " + std::to_string(read.call));
    InPlaceRoot run;
    const fs::path out = run.root.Path() / "out", err = run.root.Path() / "err";
    const pid_t pid = StartConverter({run.input.string()}, run.root.Path(), out, err,
                                     WithInjector(run.root, {"pread", read.call, "shrink"}, run.root.Path() / "log"));
    EXPECT_EQ(WaitStatus(pid, 30), 3) << "a copy that takes a read of nothing as progress never ends";
    EXPECT_EQ(ReadFile(err), kCloseLine + "\tcannot read the previous content of " + run.root.DataFile().string() +
                                 ": " + strerror(EIO) + "\n");
    EXPECT_TRUE(run.root.StrayFiles().empty());
    EXPECT_TRUE(fs::is_empty(run.root.Path() / "tmp"));
    const RunResult next = run.Run({});
    EXPECT_EQ(next.status, 0) << next.err;
  }
}

// A new file that cannot be given an extended attribute would drop it: the
// old file is rewritten in place instead, and keeps it.
TEST(InPlace, AnAttributeANewFileCannotGetIsKeptByTheRewrite) {
  for (const char* failing : {"fsetxattr", "fgetxattr", "flistxattr"}) {
    SCOPED_TRACE(failing);
    ScratchRoot root("xattr");
    fs::create_directories(root.Path() / "tmp");
    WriteFile(root.DataFile(), PreviousModel());
    const char value[] = "kept";
    if (setxattr(root.DataFile().c_str(), "user.meshvane", value, sizeof value - 1, 0) != 0) {
      GTEST_SKIP() << "no user extended attributes here: " << strerror(errno);
    }
    struct stat before {};
    ASSERT_EQ(stat(root.DataFile().c_str(), &before), 0);
    const fs::path input = root.Path() / "tri.3ds";
    WriteFile(input, fixtures::OneTriangle());
    const RunResult run =
        RunConverter({input.string()}, root, WithInjector(root, {failing, 1, std::to_string(EIO)}, root.Path() / "log"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFile(root.DataFile()), fixtures::kOneTriangleData);
    char got[16] = {};
    EXPECT_EQ(getxattr(root.DataFile().c_str(), "user.meshvane", got, sizeof got), ssize_t(sizeof value - 1));
    EXPECT_STREQ(got, value);
    struct stat after {};
    ASSERT_EQ(stat(root.DataFile().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);  // rewritten, not replaced
    EXPECT_TRUE(root.StrayFiles().empty());
  }
}

}  // namespace
