#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/io_uring.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/streams/background_sync.h"
#include "tests/support/hardware_switch.h"

namespace {

using platform::BackgroundSync;

// A file to sync, gone from its folder.
int TempFile() {
  std::string path = (std::filesystem::temp_directory_path() / "meshvane-background-sync-XXXXXX").string();
  const int file = mkstemp(path.data());
  if (file >= 0) unlink(path.c_str());
  if (file >= 0 && write(file, "data\n", 5) != 5) return -1;
  return file;
}

// A sync that fails must not be lost: it is the only report of data that
// never reached the disk. A pipe cannot be synced, a file can.
TEST(BackgroundSync, AFailedSyncIsReportedOnceAndAGoodOneIsNot) {
  if (!BackgroundSync::Supported() || testing_support::ActsWithoutHardware()) GTEST_SKIP() << "no asynchronous sync in this kernel";
  BackgroundSync sync;
  EXPECT_EQ(sync.Wait(), 0);  // nothing started

  const int file = TempFile();
  ASSERT_GE(file, 0);
  sync.Start(file);
  EXPECT_EQ(sync.Wait(), 0);

  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  sync.Start(ends[1]);
  EXPECT_EQ(sync.Wait(), EINVAL);
  EXPECT_EQ(sync.Wait(), 0);  // reported once

  // Still usable after a failure.
  sync.Start(file);
  EXPECT_EQ(sync.Wait(), 0);
  close(ends[0]);
  close(ends[1]);
  close(file);
}

// The calls a BackgroundSync makes, seen and steered through its seam. A
// submission is held back from the kernel until the next wait, so the sync
// it starts is surely still running when the test starts another.
namespace ring {

int submissions = 0;  // Start()s that reached the kernel's queue
int waits = 0;        // calls that wait for a completion
unsigned held = 0;    // submissions not yet handed to the kernel
std::vector<int> waitErrors;  // errno for each coming wait (0: the real call)

long Enter(int fd, unsigned toSubmit, unsigned minComplete, unsigned flags) {
  if ((flags & IORING_ENTER_GETEVENTS) == 0) {
    submissions += int(toSubmit);
    held += toSubmit;
    return toSubmit;
  }
  ++waits;
  if (!waitErrors.empty()) {
    const int error = waitErrors.front();
    waitErrors.erase(waitErrors.begin());
    if (error != 0) {
      errno = error;
      return -1;
    }
  }
  const unsigned submit = held;
  held = 0;
  return BackgroundSync::Enter(fd, submit, minComplete, flags);
}

void Reset(std::vector<int> errors = {}) {
  submissions = waits = 0;
  held = 0;
  waitErrors = std::move(errors);
}

}  // namespace ring

// Two syncs in a row, the first failing: the second is not started while the
// first runs, and the first one's error reaches Wait().
TEST(BackgroundSync, ASecondStartWhileOneRunsStartsNothingAndLosesNoError) {
  if (!BackgroundSync::Supported() || testing_support::ActsWithoutHardware()) GTEST_SKIP() << "no asynchronous sync in this kernel";
  ring::Reset();
  BackgroundSync sync(ring::Enter);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const int file = TempFile();
  ASSERT_GE(file, 0);
  sync.Start(ends[1]);  // fails with EINVAL once the kernel has it
  sync.Start(file);
  sync.Start(file);
  EXPECT_EQ(ring::submissions, 1);
  EXPECT_EQ(sync.Wait(), EINVAL);
  EXPECT_EQ(sync.Wait(), 0);
  // Once it is over, the next one starts.
  sync.Start(file);
  EXPECT_EQ(ring::submissions, 2);
  EXPECT_EQ(sync.Wait(), 0);
  close(ends[0]);
  close(ends[1]);
  close(file);
}

// An interrupted wait is waited again; a wait that fails is the sync's
// failure at once, not a loop.
TEST(BackgroundSync, AnInterruptedWaitIsRetriedAndAFailedOneEndsIt) {
  if (!BackgroundSync::Supported() || testing_support::ActsWithoutHardware()) GTEST_SKIP() << "no asynchronous sync in this kernel";
  const int file = TempFile();
  ASSERT_GE(file, 0);
  {
    ring::Reset({EINTR, EINTR});
    BackgroundSync sync(ring::Enter);
    sync.Start(file);
    EXPECT_EQ(sync.Wait(), 0);
    EXPECT_EQ(ring::waits, 3);
    sync.Start(file);  // the first is over
    EXPECT_EQ(ring::submissions, 2);
    EXPECT_EQ(sync.Wait(), 0);
  }
  {
    ring::Reset({EBADF, EBADF, EBADF});
    BackgroundSync sync(ring::Enter);
    sync.Start(file);
    EXPECT_EQ(sync.Wait(), EBADF);
    EXPECT_EQ(ring::waits, 1);
    EXPECT_EQ(sync.Wait(), 0);  // reported once
  }
  close(file);
}

}  // namespace
