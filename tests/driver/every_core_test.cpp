// The program on an input large enough to be converted on every core the
// process may use: its data file is what the separate reading
// (tools/golden_reference) makes of the same input, also where lines
// outgrow the pieces they are formatted in; and a write of the data file
// that fails while the cores format the text fails the run with its
// reason, the previous data file kept and nothing left behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "meshvane/io/in_memory.h"
#include "meshvane/walk/convert.h"
#include "tests/support/fault_run.h"
#include "tests/support/random_mesh.h"
#include "tests/support/reference_data.h"
#include "tests/support/run_program.h"
#include "tests/support/text_compare.h"

namespace {

using namespace testing_support;

const std::string kPrevious = "3\nprevious model, kept by every failed run\n";

// Past the 2 MiB from which the pool is used, most of it a chunk the walk
// passes over, so that the separate reading (which gathers each vertex's
// faces from all faces) stays quick: a mesh of huge numbers, whose lines
// outgrow their pieces, and one of small numbers, each split into pieces.
tds::Bytes LargeInput() {
  return tds::Chunk(tds::kMain, tds::Chunk(tds::kVersion, tds::U32(3)), tds::Chunk(0x1234, tds::Bytes(1800000, 7)),
                    tds::Chunk(tds::kEditor, RandomMesh(5000, 8000, Positions::kHuge, 21),
                               RandomMesh(9000, 12000, Positions::kSmall, 22)));
}

TEST(EveryCore, TheDataFileIsTheSeparateReadings) {
  ScratchRoot root("every-core");
  const fs::path input = root.Path() / "in.3ds";
  WriteFile(input, LargeInput());
  ASSERT_GE(fs::file_size(input), size_t{2} << 20);
  const auto run = RunConverter({input.string()}, root);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(SameText(ReadFile(root.DataFile()), ReferenceData(root, input)));
}

TEST(EveryCore, AWriteThatFailsWhileTheCoresFormatFailsTheRun) {
  const tds::Bytes file = LargeInput();
  for (const int error : {EIO, ENOSPC}) {
    SCOPED_TRACE(std::strerror(error));
    ScratchRoot root("every-core");
    fs::create_directories(root.Path() / "tmp");
    WriteFile(root.DataFile(), kPrevious);
    const fs::path input = root.Path() / "in.3ds";
    WriteFile(input, file);
    const fs::path log = root.Path() / "calls.log";
    // The third piece of text: the pool has formatted rounds by then.
    auto run = RunConverter({input.string()}, root, WithInjector(root, {"write", 3, std::to_string(error)}, log));
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err.rfind("\aERROR: Unable to close output file\n", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(std::strerror(error)), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("Translation Complete"), std::string::npos);
    EXPECT_EQ(ReadFile(root.DataFile()), kPrevious);
    EXPECT_TRUE(root.StrayFiles().empty());
    bool hit = false;
    for (const LoggedCall& call : ReadCallLog(log)) hit = hit || call.faulted;
    EXPECT_TRUE(hit);
  }
}

// Past 8 MiB of text the writer holds up to three pieces and the text goes
// through four buffers in turn: the program's data file of 33 MB is the
// in-memory conversion's, one job after another, byte for byte (that one is
// held to the separate reading by the golden tests).
TEST(EveryCore, ALargeDataFileIsTheSerialConversions) {
  tds::Bytes objects;
  for (uint64_t seed = 0; seed < 12; ++seed) tds::Append(objects, RandomMesh(30000, 30000, Positions::kSmall, 30 + seed));
  const tds::Bytes file = tds::Chunk(tds::kMain, tds::Chunk(tds::kVersion, tds::U32(3)), tds::Chunk(tds::kEditor, objects));
  meshvane::SerialRunner serial;
  const meshvane::Conversion want = meshvane::ConvertInMemory(file.data(), file.size(), true, 0, &serial);
  ASSERT_EQ(want.result, 0);
  ASSERT_GT(want.data.size(), size_t{24} << 20);
  ScratchRoot root("every-core");
  const fs::path input = root.Path() / "in.3ds";
  WriteFile(input, file);
  const auto run = RunConverter({input.string()}, root);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string got = ReadFile(root.DataFile());
  EXPECT_TRUE(got == want.data) << got.size() << " bytes against " << want.data.size();
}

}  // namespace
