// The converter against golden files made by a separate reading of the
// conversion (tools/golden_reference.cpp, which shares no code with it): the
// console output and the data file, byte for byte. A fault in logic that the
// program and its in-memory path share shows here and nowhere else.
#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/support/convert.h"
#include "tests/support/run_program.h"
#include "tests/support/text_compare.h"

namespace {

using namespace testing_support;

const fs::path kDataDir = fs::path(MESHVANE_SOURCE_DIR) / "tests/data";

struct GoldenInput {
  const char* name;  // tests/data/NAME.out and NAME.data are its golden files
  fs::path dir;      // where NAME.3ds is
};

const GoldenInput kGoldenInputs[] = {
    // A jittered sphere just off the origin.
    {"sphere", kDataDir},
    // Several objects: a hub named by 104 corners, degenerate faces, a second
    // Face Array, chunks passed over.
    {"scene", kDataDir},
    // The bundled sample: 12640 triangles, every number the viewer reads.
    {"teapot", fs::path(MESHVANE_SOURCE_DIR) / "samples"},
};

TEST(Golden, ProgramWritesTheGoldenConsoleOutputAndDataFile) {
  for (const auto& [name, dir] : kGoldenInputs) {
    SCOPED_TRACE(name);
    ScratchRoot root("golden");
    // Run from the input's directory, so the path shown is the golden one.
    auto run = RunConverter({std::string(name) + ".3ds"}, root, [&dir = dir] {
      if (chdir(dir.c_str()) != 0) _exit(126);
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(SameText(run.out, ReadFile(kDataDir / (std::string(name) + ".out"))));
    EXPECT_TRUE(SameText(ReadFile(root.DataFile()), ReadFile(kDataDir / (std::string(name) + ".data"))));
  }
}

TEST(Golden, InMemoryConversionWritesTheGoldenReportAndDataFile) {
  for (const auto& [name, dir] : kGoldenInputs) {
    SCOPED_TRACE(name);
    const std::string input = ReadFile(dir / (std::string(name) + ".3ds"));
    ASSERT_FALSE(input.empty());
    auto run = Convert(tds::Bytes(input.begin(), input.end()));
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(SameText(run.data, ReadFile(kDataDir / (std::string(name) + ".data"))));
    // The console output is the driver's opening, the walk's report, and the
    // completion message.
    const std::string console = "\nMeshvane\nby Tarrow\n\nAttempting to open 3DS binary file: " + std::string(name) +
                                ".3ds  " + run.report +
                                "\nTranslation Complete.\n\nThe GLTeapot Demo should now run!  :)\n\n";
    EXPECT_TRUE(SameText(console, ReadFile(kDataDir / (std::string(name) + ".out"))));
  }
}

// The golden files are what the separate reading makes of their inputs: they
// were not remade from the converter's own output.
TEST(Golden, SeparateReadingMakesTheGoldenFiles) {
  for (const auto& [name, dir] : kGoldenInputs) {
    SCOPED_TRACE(name);
    ScratchRoot scratch("golden-reference");
    const std::string input = std::string(name) + ".3ds";
    const fs::path data = scratch.Path() / "data", out = scratch.Path() / "out";
    const std::string command = "cd '" + dir.string() + "' && '" + MESHVANE_GOLDEN_REFERENCE + "' '" + input + "' '" +
                                data.string() + "' '" + input + "' > '" + out.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(SameText(ReadFile(out), ReadFile(kDataDir / (std::string(name) + ".out"))));
    EXPECT_TRUE(SameText(ReadFile(data), ReadFile(kDataDir / (std::string(name) + ".data"))));
  }
}

// The golden inputs are what their generator in tools/ writes.
TEST(Golden, GeneratorReproducesTheInputs) {
  ScratchRoot scratch("golden-inputs");
  const std::string command = std::string(MESHVANE_MAKE_GOLDEN_INPUTS) + " '" + scratch.Path().string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const char* name : {"sphere", "scene"}) {
    SCOPED_TRACE(name);
    const std::string file = std::string(name) + ".3ds";
    EXPECT_TRUE(ReadFile(scratch.Path() / file) == ReadFile(kDataDir / file));
  }
}

}  // namespace
