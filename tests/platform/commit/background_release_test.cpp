#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/commit/background_release.h"
#include "tests/support/descendants.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_program.h"

namespace {

using namespace testing_support;

// True when `fd` reaches its end within `ms`: every write end is closed.
bool EndsWithin(int fd, int ms) {
  pollfd ready{fd, POLLIN, 0};
  if (poll(&ready, 1, ms) != 1) return false;
  char byte;
  return read(fd, &byte, 1) == 0;
}

// The write end of a pipe stands for the old file: its reader sees the end
// only once the last descriptor of it is gone.
TEST(ReleaseInBackground, TheDescriptorIsClosedHereAndDroppedByANonChild) {
  int file[2];
  ASSERT_EQ(pipe2(file, O_CLOEXEC), 0);
  ASSERT_TRUE(platform::ReleaseInBackground(file[1]));
  errno = 0;
  EXPECT_EQ(fcntl(file[1], F_GETFD), -1);  // not ours any more
  EXPECT_EQ(errno, EBADF);
  EXPECT_TRUE(EndsWithin(file[0], 10000));  // and the grandchild dropped it
  // The intermediate child is reaped and the grandchild is nobody's child:
  // nothing is left for this process to wait for.
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  close(file[0]);
}

// A previous data file over the threshold (sparse, so the test stays small
// on disk) is replaced like any other, nothing is left beside it, and its
// release is the one process the run leaves behind; one of exactly the
// threshold is released inline, with none.
TEST(ReleaseInBackground, OnlyAPreviousDataFileOverTheThresholdIsReleasedAside) {
  AdoptOrphans();
  const struct {
    int64_t size;
    int helpers;
  } cases[] = {{platform::kReleaseInBackgroundAbove + 1, 1}, {platform::kReleaseInBackgroundAbove, 0}, {4096, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    ScratchRoot root("large-previous");
    {
      const int fd = open(root.DataFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(ftruncate(fd, c.size), 0);
      close(fd);
    }
    const fs::path input = root.Path() / "tri.3ds";
    WriteFile(input, fixtures::OneTriangle());
    const auto run = RunConverter({input.string()}, root);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(root.DataFile()), fixtures::kOneTriangleData);
    EXPECT_TRUE(root.StrayFiles().empty());
    EXPECT_EQ(ReapLeftProcesses(), c.helpers);
  }
}

}  // namespace
