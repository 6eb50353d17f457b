// Hostile and broken inputs on the built program: every run must end with a
// defined status and the message for it, and a run that fails must leave the
// previous data file byte for byte and no temporary file.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "tests/support/convert.h"
#include "tests/support/data_file_check.h"
#include "tests/support/fixtures.h"
#include "tests/support/notes.h"
#include "tests/support/run_program.h"
#include "tests/support/text_compare.h"

namespace {

using namespace testing_support;
using namespace tds;

const std::string kPrevious = "3\nprevious model, kept by every failed run\n";

class Robustness : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile(root_.DataFile(), kPrevious); }

  // Converts `bytes` with the program and checks the outcome against the
  // in-memory translation. Returns the exit status.
  int Check(const Bytes& bytes) {
    const fs::path input = root_.Path() / "input file; with 'odd' $(chars).3ds";
    WriteFile(input, bytes);
    const auto memory = Convert(bytes);
    auto run = RunConverter({input.string()}, root_);
    lastOut_ = run.out;
    ++runs_;
    EXPECT_NE(run.status, kTimedOut);
    if (memory.result == 0) {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, SuccessErr(input.string(), bytes, memory.data));
      EXPECT_TRUE(SameText(ReadFile(root_.DataFile()), memory.data));
      WriteFile(root_.DataFile(), kPrevious);
    } else {
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.err, RejectionErr(input.string(), run.out));
      EXPECT_NE(run.out.find("\n*** Warning: "), std::string::npos);
      EXPECT_EQ(ReadFile(root_.DataFile()), kPrevious);
    }
    EXPECT_TRUE(root_.StrayFiles().empty());
    return run.status;
  }

  ScratchRoot root_;
  int runs_ = 0;
  std::string lastOut_;  // standard output of the latest Check
};

std::vector<std::pair<const char*, Bytes>> ValidFixtures() {
  const std::vector<Vertex> quad = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  return {
      {"worked example", fixtures::WorkedExample()},
      {"one triangle", fixtures::OneTriangle()},
      {"two objects", File(Object("T", fixtures::TriangleVertices(), fixtures::TriangleFaces()),
                           Object("Q", quad, {{0, 1, 2}, {0, 2, 3}}, Chunk(kLocalAxes, Bytes(48, 1))))},
  };
}

// Where a cut of the worked example leaves a whole file: where the walk reads
// a header (the offsets it meets, and its end), or inside the two chunks it
// passes over once their headers are whole (266 + 54, 320 + 40).
bool WholeWorkedExampleCut(size_t length) {
  for (size_t header : {0u, 6u, 16u, 22u, 32u, 42u, 52u, 58u, 162u, 266u, 320u, 360u})
    if (length == header) return true;
  return (length >= 272 && length <= 320) || (length >= 326 && length <= 360);
}

// Each cut gets a Main Chunk length equal to its own size, so the walk passes
// the length check and reaches what the cut breaks: a header, a value, a name
// or the records of a mesh chunk.
TEST_F(Robustness, EveryTruncationOfValidFiles) {
  for (const auto& [name, file] : ValidFixtures()) {
    SCOPED_TRACE(name);
    for (size_t length = 0; length <= file.size(); ++length) {
      SCOPED_TRACE(length);
      Bytes cut(file.begin(), file.begin() + long(length));
      if (length >= 6) {
        const Bytes mainLength = U32(uint32_t(length));
        std::copy(mainLength.begin(), mainLength.end(), cut.begin() + 2);
      }
      const int status = Check(cut);
      EXPECT_EQ(lastOut_.find("Size of file does not match Main Chunk"), std::string::npos);
      if (std::string_view(name) == "worked example") {
        EXPECT_EQ(status, WholeWorkedExampleCut(length) ? 0 : 2);
      }
      if (HasFailure()) return;
    }
  }
  std::cout << "truncation cases run: " << runs_ << "\n";
}

TEST_F(Robustness, EverySingleByteChange) {
  const Bytes file = fixtures::OneTriangle();
  for (size_t at = 0; at < file.size(); ++at) {
    for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF), uint8_t(file[at] + 1)}) {
      SCOPED_TRACE(testing::Message() << "offset " << at << " = " << int(value));
      Bytes changed = file;
      changed[at] = value;
      (void)Check(changed);
      if (HasFailure()) return;
    }
  }
  std::cout << "mutation cases run: " << runs_ << "\n";
}

struct HostileCase {
  const char* name;
  Bytes file;
  int status;
};

std::vector<HostileCase> HostileCases() {
  const auto tri = fixtures::TriangleVertices();
  const Bytes object = Object("T", tri, fixtures::TriangleFaces());
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<Vertex> fan = {{0, 0, 0}};
  std::vector<Face> fanFaces;
  for (int i = 0; i < 4001; ++i) fan.push_back({std::cos(float(i) * 0.0015f), std::sin(float(i) * 0.0015f), 0});
  for (uint16_t i = 1; i < 4001; ++i) fanFaces.push_back({0, i, uint16_t(i + 1)});
  std::vector<HostileCase> cases = {
      {"chunk of length 0", Chunk(kMain, ChunkWithLength(0x1234, 0), object), 2},
      {"chunk reaching exactly the end", Chunk(kMain, object, ChunkWithLength(0x1234, 6)), 0},
      {"chunk reaching past the end", Chunk(kMain, object, ChunkWithLength(0x1234, 7)), 0},
      {"chunk length wrapping past 2^32", Chunk(kMain, object, ChunkWithLength(0x1234, 0xFFFFFFFFu)), 2},
      {"chunk length that wraps to a later offset", Chunk(kMain, ChunkWithLength(0x1234, 0xFFFFFFFFu), object), 2},
      {"container shorter than its contents", Chunk(kMain, ChunkWithLength(kEditor, 7, object)), 0},
      {"container longer than the file", Chunk(kMain, ChunkWithLength(kNamedObject, 100000, Name("X"))), 0},
      {"main chunk repeated deep inside", Chunk(kMain, Chunk(kEditor, Chunk(kNamedObject, Name("X"), Chunk(kMain)))),
       2},
      {"vertex count 65535 with too few bytes", Chunk(kMain, Chunk(kVertexArray, U16(65535), Bytes(100, 0))), 2},
      {"face count 65535 with too few bytes",
       Chunk(kMain, VertexArray(tri), Chunk(kFaceArray, U16(65535), Bytes(100, 0))), 2},
      {"vertex count 0 and face count 0", Chunk(kMain, VertexArray({}), FaceArray({})), 0},
      {"corner equal to the vertex count", Chunk(kMain, VertexArray(tri), FaceArray({{0, 1, 3}})), 2},
      {"corner above the vertex count", Chunk(kMain, VertexArray(tri), FaceArray({{0, 40000, 1}})), 2},
      {"face array before any vertex array", Chunk(kMain, FaceArray({{0, 1, 2}}), VertexArray(tri)), 2},
      {"name without a zero byte", Chunk(kMain, U16(kNamedObject), U32(100), Bytes(50, 'a')), 2},
      {"name thousands of bytes long", Chunk(kMain, Chunk(kNamedObject, Name(std::string(20000, 'N')), object)), 0},
      {"infinite and NaN coordinates",
       Chunk(kMain, VertexArray({{inf, 0, 0}, {0, -inf, nan}, {0, 1, 0}}), FaceArray({{0, 1, 2}})), 0},
      {"a vertex shared by thousands of faces", Chunk(kMain, VertexArray(fan), FaceArray(fanFaces)), 0},
  };
  // Lengths 1 to 5 put the next header inside this one; whatever is read
  // there, the run must end with a defined outcome.
  for (uint32_t length = 1; length <= 5; ++length) {
    cases.push_back({"chunk length below the header size", Chunk(kMain, ChunkWithLength(0x1234, length), object), -1});
  }
  return cases;
}

TEST_F(Robustness, HostileChunkLengthsCountsAndValues) {
  for (const HostileCase& c : HostileCases()) {
    SCOPED_TRACE(c.name);
    const int status = Check(c.file);
    if (c.status >= 0) {
      EXPECT_EQ(status, c.status);
    }
  }
}

TEST_F(Robustness, OddValuesReachTheDataFileAsPrintfWritesThem) {
  const float inf = std::numeric_limits<float>::infinity();
  auto run = Convert(Chunk(kMain, VertexArray({{inf, 0, 0}, {0, -inf, 0}, {0, 1, 0}}), FaceArray({{0, 1, 2}})));
  ASSERT_EQ(run.result, 0);
  auto lines = Lines(run.data);
  // The normal of a face with an infinite corner is not a number.
  EXPECT_EQ(lines[1].substr(0, 22), "inf 0.000000 0.000000 ");
  EXPECT_NE(lines[1].find("nan"), std::string::npos);
  EXPECT_EQ(lines[2].substr(0, 14), "0.000000 -inf ");
}

// Runs racing for one data file: the survivor is exactly one whole output.
TEST_F(Robustness, ConcurrentRunsLeaveOneCompleteOutput) {
  constexpr int kRuns = 8;
  std::vector<std::string> outputs;
  std::vector<fs::path> inputs;
  for (int r = 0; r < kRuns; ++r) {
    std::vector<Vertex> vertices;
    std::vector<Face> faces;
    for (int i = 0; i < 3000 + 500 * r; ++i) vertices.push_back({float(i), float(r), float(i % 5)});
    for (uint16_t i = 0; size_t(i) + 2 < vertices.size(); ++i) faces.push_back({i, uint16_t(i + 1), uint16_t(i + 2)});
    const Bytes file = File(Object("R", vertices, faces));
    inputs.push_back(root_.Path() / ("run" + std::to_string(r) + ".3ds"));
    WriteFile(inputs.back(), file);
    outputs.push_back(Convert(file).data);
  }
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    std::vector<pid_t> pids;
    for (int r = 0; r < kRuns; ++r) {
      const std::string tag = std::to_string(r);
      pids.push_back(StartConverter({inputs[size_t(r)].string()}, root_.Path(), root_.Path() / ("out" + tag),
                                    root_.Path() / ("err" + tag)));
    }
    for (pid_t pid : pids) EXPECT_EQ(WaitStatus(pid), 0);
    const std::string survivor = ReadFile(root_.DataFile());
    EXPECT_NE(std::find(outputs.begin(), outputs.end(), survivor), outputs.end());
    EXPECT_TRUE(root_.StrayFiles().empty());
  }
}

}  // namespace
