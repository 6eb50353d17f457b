// Reads of the input that fail, or that find the file shorter than it was
// measured, end the run as failures: status 2, the reason on standard error,
// the previous data file kept and nothing left behind.
#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/convert.h"
#include "tests/support/fault_run.h"
#include "tests/support/fixtures.h"
#include "tests/support/text_compare.h"

namespace {

using namespace testing_support;

const std::string kPrevious = "3\nprevious model, kept by every failed run\n";

TEST(ReadErrors, FailedOrShortReadsAreFailuresAtEveryBuffer) {
  const tds::Bytes file = TwoBufferInput();
  struct Case {
    int read;  // which pread of the input
    std::string kind;
    std::string reason;
  } cases[] = {
      {1, std::to_string(EIO), "Input/output error"},
      {1, std::to_string(EAGAIN), "Resource temporarily unavailable"},
      {1, "shrink", "the file became shorter while it was read"},
      {2, std::to_string(EIO), "Input/output error"},
      {2, "shrink", "the file became shorter while it was read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "read " << c.read << ": " << c.kind);
    ScratchRoot root;
    fs::create_directories(root.Path() / "tmp");
    WriteFile(root.DataFile(), kPrevious);
    const fs::path input = root.Path() / "grid.3ds";
    WriteFile(input, file);
    const fs::path log = root.Path() / "calls.log";
    auto run = RunConverter({input.string()}, root, WithInjector(root, {"pread", c.read, c.kind}, log));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "\n\tERROR: Unable to read file " + input.string() + ": " + c.reason + "\n");
    EXPECT_EQ(run.out.find("Translation Complete"), std::string::npos);
    EXPECT_EQ(ReadFile(root.DataFile()), kPrevious);
    EXPECT_TRUE(root.StrayFiles().empty());
    // The fault really hit the input's read asked for.
    bool hit = false;
    for (const LoggedCall& call : ReadCallLog(log)) hit = hit || (call.faulted && call.path == input.string());
    EXPECT_TRUE(hit);
  }
}

// Interrupted and short reads are retried: the data file is the right one.
TEST(ReadErrors, InterruptedAndShortReadsAreRetried) {
  const tds::Bytes file = TwoBufferInput();
  for (const std::string& kind : {std::to_string(EINTR), std::string("short")}) {
    for (int read : {1, 2}) {
      SCOPED_TRACE(testing::Message() << "read " << read << ": " << kind);
      ScratchRoot root;
      fs::create_directories(root.Path() / "tmp");
      const fs::path input = root.Path() / "grid.3ds";
      WriteFile(input, file);
      auto run = RunConverter({input.string()}, root,
                              WithInjector(root, {"pread", read, kind}, root.Path() / "calls.log"));
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "");
      EXPECT_TRUE(SameText(ReadFile(root.DataFile()), Convert(file).data));
    }
  }
}

}  // namespace
