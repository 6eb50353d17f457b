#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/background_sync.h"

namespace {

// A sync that fails must not be lost: it is the only report of data that
// never reached the disk. A pipe cannot be synced, a file can.
TEST(BackgroundSync, AFailedSyncIsReportedOnceAndAGoodOneIsNot) {
  if (!platform::BackgroundSync::Supported()) GTEST_SKIP() << "no asynchronous sync in this kernel";
  platform::BackgroundSync sync;
  EXPECT_EQ(sync.Wait(), 0);  // nothing started

  std::string path = (std::filesystem::temp_directory_path() / "meshvane-background-sync-XXXXXX").string();
  const int file = mkstemp(path.data());
  ASSERT_GE(file, 0);
  unlink(path.c_str());
  ASSERT_EQ(write(file, "data\n", 5), 5);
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

}  // namespace
