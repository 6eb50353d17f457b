/*
 * Regenerates the sample model and compares it with the copy in the source tree, then translates
 * that copy in memory and checks the data text that results.
 */
#include <gtest/gtest.h>

#include "tests/support/convert.h"
#include "tests/support/data_file_check.h"
#include "tests/support/run_program.h"

namespace {

using namespace testing_support;

// The bundled sample is ours: the generator in the tree makes it byte for byte.
TEST(Sample, GeneratorReproducesTheBundledTeapot) {
  ScratchRoot scratch;
  const fs::path made = scratch.Path() / "teapot.3ds";
  const std::string command = std::string(MESHVANE_MAKE_TEAPOT) + " '" + made.string() + "' > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string bundled = ReadFile(fs::path(MESHVANE_SOURCE_DIR) / "samples/teapot.3ds");
  // Without this, two empty files would pass as equal.
  EXPECT_FALSE(bundled.empty());
  // A plain bool, so a mismatch does not print two binary files.
  EXPECT_TRUE(ReadFile(made) == bundled);
}

TEST(Sample, TeapotConvertsToAWellFormedDataFile) {
  const std::string bundled = ReadFile(fs::path(MESHVANE_SOURCE_DIR) / "samples/teapot.3ds");
  auto run = Convert(tds::Bytes(bundled.begin(), bundled.end()));
  ASSERT_EQ(run.result, 0);
  EXPECT_EQ(CheckDataFile(run.data), "");
}

}  // namespace
