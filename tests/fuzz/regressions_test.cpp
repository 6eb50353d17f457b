// Replays every input kept in fuzz/regressions through the built program and
// holds it to its committed outcome: NAME.status (the exit status), NAME.out
// and NAME.err (the console), and NAME.data (the data file; none when the
// input is rejected, and the previous data file then stays). Where the
// separate reading (tools/golden_reference) reads an input, the committed
// console output and data file are what it makes of it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "tests/support/convert.h"
#include "tests/support/run_program.h"
#include "tests/support/text_compare.h"

namespace {

using namespace testing_support;

const fs::path kRegressions = fs::path(MESHVANE_SOURCE_DIR) / "fuzz/regressions";
const std::string kPrevious = "previous model\n";

std::vector<std::string> KeptInputs() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(kRegressions))
    if (entry.path().extension() == ".3ds") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

fs::path Expected(const std::string& name, const char* extension) { return kRegressions / (name + extension); }

TEST(FuzzRegressions, EveryKeptInputHasItsCommittedOutcome) {
  const auto names = KeptInputs();
  ASSERT_FALSE(names.empty()) << "no input in " << kRegressions;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    for (const char* extension : {".status", ".out", ".err"})
      ASSERT_TRUE(fs::exists(Expected(name, extension))) << "no expected " << extension;
    const int status = std::stoi(ReadFile(Expected(name, ".status")));
    const bool accepted = fs::exists(Expected(name, ".data"));
    EXPECT_EQ(accepted, status == 0) << "a data file is expected exactly when the input is accepted";

    ScratchRoot root("regression");
    WriteFile(root.DataFile(), kPrevious);
    // Run from the input's folder, so the path shown is the committed one.
    const auto run = RunConverter({name + ".3ds"}, root, [] {
      if (chdir(kRegressions.c_str()) != 0) _exit(126);
    });
    EXPECT_EQ(run.status, status);
    EXPECT_TRUE(SameText(run.out, ReadFile(Expected(name, ".out"))));
    EXPECT_TRUE(SameText(run.err, ReadFile(Expected(name, ".err"))));
    const std::string data = ReadFile(root.DataFile());
    EXPECT_TRUE(SameText(data, accepted ? ReadFile(Expected(name, ".data")) : kPrevious));
    EXPECT_TRUE(root.StrayFiles().empty());

    // The in-memory conversion agrees: accepted (0) or rejected (1), the same data.
    const std::string bytes = ReadFile(kRegressions / (name + ".3ds"));
    const auto memory = Convert(tds::Bytes(bytes.begin(), bytes.end()));
    EXPECT_EQ(memory.result, accepted ? 0 : 1);
    if (accepted) {
      EXPECT_TRUE(SameText(memory.data, data));
    }
  }
}

// The committed outcomes are the separate reading's wherever it reads the
// input (it refuses some shapes on purpose, with status 99).
TEST(FuzzRegressions, SeparateReadingMakesTheCommittedOutcomes) {
  int read = 0;
  for (const std::string& name : KeptInputs()) {
    SCOPED_TRACE(name);
    ScratchRoot scratch("regression-reference");
    const fs::path data = scratch.Path() / "data", out = scratch.Path() / "out";
    const std::string command = "cd '" + kRegressions.string() + "' && '" + MESHVANE_GOLDEN_REFERENCE + "' '" + name +
                                ".3ds' '" + data.string() + "' '" + name + ".3ds' > '" + out.string() + "' 2>/dev/null";
    const int result = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(result));
    if (WEXITSTATUS(result) == 99) continue;
    ASSERT_EQ(WEXITSTATUS(result), 0);
    ++read;
    EXPECT_EQ(ReadFile(Expected(name, ".status")), "0\n");
    EXPECT_TRUE(SameText(ReadFile(out), ReadFile(Expected(name, ".out"))));
    EXPECT_TRUE(SameText(ReadFile(data), ReadFile(Expected(name, ".data"))));
  }
  EXPECT_GT(read, 0);
}

// The inputs made by tools/make_fuzz_regressions are kept as it makes them.
TEST(FuzzRegressions, GeneratorReproducesTheKeptInputs) {
  ScratchRoot scratch("regression-inputs");
  const std::string command = std::string(MESHVANE_MAKE_FUZZ_REGRESSIONS) + " '" + scratch.Path().string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const auto kept = KeptInputs();
  const std::set<std::string> keptNames(kept.begin(), kept.end());
  int made = 0;
  for (const auto& entry : fs::directory_iterator(scratch.Path())) {
    if (entry.path().extension() != ".3ds") continue;
    SCOPED_TRACE(entry.path().filename());
    ++made;
    EXPECT_TRUE(keptNames.count(entry.path().stem().string()) == 1) << "not kept";
    EXPECT_TRUE(ReadFile(entry.path()) == ReadFile(kRegressions / entry.path().filename()));
  }
  EXPECT_GT(made, 0);
}

}  // namespace
