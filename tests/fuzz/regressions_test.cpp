#include <gtest/gtest.h>

#include "tests/support/convert.h"
#include "tests/support/run_program.h"

namespace {

using namespace testing_support;

TEST(FuzzRegressions, EveryKeptInputEndsAcceptedOrRejected) {
  int replayed = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(MESHVANE_SOURCE_DIR) / "fuzz/regressions")) {
    if (entry.path().extension() == ".md") continue;
    SCOPED_TRACE(entry.path().filename());
    const std::string bytes = ReadFile(entry.path());
    const auto run = Convert(tds::Bytes(bytes.begin(), bytes.end()));
    EXPECT_TRUE(run.result == 0 || run.result == 1);
    ++replayed;
  }
  if (replayed == 0) GTEST_SKIP() << "no failing input has been kept yet";
}

}  // namespace
