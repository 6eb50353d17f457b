// The temporary files and the sweep that removes those a killed run left
// agree on what is ours: a live run's file is never taken, a left one is,
// and a file of the user's that merely starts like ours stays.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "platform/commit/abandoned_temps.h"
#include "platform/commit/temp_file.h"
#include "tests/support/run_program.h"

namespace {

using namespace testing_support;
using platform::TempFile;

TEST(TempFile, OursIsPrefixPidAndNumber) {
  const std::string prefix = platform::TempPrefixFor("teapot.data");
  EXPECT_EQ(prefix, ".teapot.data.tmp.");
  const struct {
    const char* name;
    bool ours;
  } cases[] = {
      {".teapot.data.tmp.4242.3735928559", true}, {".teapot.data.tmp.1.0", true},
      {".teapot.data.tmp.", false},               {".teapot.data.tmp.4242", false},
      {".teapot.data.tmp.4242.", false},          {".teapot.data.tmp..17", false},
      {".teapot.data.tmp.notes", false},          {".teapot.data.tmp.4242.17.old", false},
      {".teapot.data.tmp.4242.17~", false},       {"teapot.data", false},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::IsTempName(c.name, prefix), c.ours) << c.name;
}

TEST(TempFile, TheSweepTakesOnlyWhatNoLiveRunHolds) {
  ScratchRoot scratch("temps");
  const fs::path dir = scratch.Etc();
  const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dirFd, 0);
  const std::string prefix = platform::TempPrefixFor("teapot.data");
  TempFile live, left;
  for (TempFile* file : {&live, &left}) {
    ASSERT_EQ(file->Create(dirFd, prefix, 0600), 0);
    ASSERT_EQ(file->Name(), 0);
    EXPECT_TRUE(platform::IsTempName(file->name(), prefix)) << file->name();
  }
  const std::string leftName = left.name();
  left.Placed();  // closed with its name in place, as a killed run leaves it
  WriteFile(dir / ".teapot.data.tmp.notes", "the user's own\n");
  platform::RemoveAbandonedTemps(dirFd, prefix);
  EXPECT_TRUE(fs::exists(dir / live.name())) << "a live run's file was taken";
  EXPECT_FALSE(fs::exists(dir / leftName)) << "a left file stayed";
  EXPECT_TRUE(fs::exists(dir / ".teapot.data.tmp.notes"));
  EXPECT_EQ(live.Remove(), 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  close(dirFd);
}

}  // namespace
