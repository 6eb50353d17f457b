// The data file where the writer's fixed sizes meet the input's: triangle
// text that ends at or next to the very end of the full 1 MiB buffer (the
// formatter's 8-byte stores must not reach past it), and face counts whose
// line count is at and around the 65536 entries of the index text table.
// Each is converted by the built program and compared with what the
// separate reading (tools/golden_reference) makes of the same input.
#include <gtest/gtest.h>

#include <memory>

#include "meshvane/io/in_memory.h"
#include "meshvane/io/text_output.h"
#include "meshvane/mesh/data_file.h"
#include "meshvane/state/conversion_state.h"
#include "tests/support/reference_data.h"
#include "tests/support/run_program.h"
#include "tests/support/text_compare.h"

namespace {

using namespace testing_support;

// Converts `file` with the program and with the separate reading.
void ExpectSameAsTheReference(const tds::Bytes& file) {
  ScratchRoot scratch("buffer-end");
  const fs::path input = scratch.Path() / "in.3ds";
  WriteFile(input, file);
  const auto run = RunConverter({input.string()}, scratch);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(SameText(ReadFile(scratch.DataFile()), ReferenceData(scratch, input)));
}

// Past the text buffer's end lies the table of index texts.
constexpr size_t kBuffer = meshvane::kTextBufferSize;
// Corners of five digits: both lines of a face take 2 * (3 * 6) bytes.
constexpr size_t kFiveDigitFaceText = 36;

// 14000 faces whose corners all have five digits (a grid from vertex 10002
// on), so the triangle text runs past 1 MiB in steps of 36 bytes from where
// the vertex text ends; then flat triangles over vertices 0 to 10001 (the
// last one's corner 0 has the table entry right after the buffer). `longer`
// of those flat triangles' vertices have an x of 10 instead of 0, one more
// character each, and the same normal: the sweep over `longer` moves the
// triangle text's end at the buffer's end through every offset of a step.
constexpr int kFlat = 3334;
constexpr int kGridFrom = 3 * kFlat;
constexpr int kGridFaces = 14000;

tds::Bytes SweepInput(int longer) {
  std::vector<tds::Vertex> vertices;
  // Always counter-clockwise in z = 0, whichever x the first and last have.
  for (int i = 0; i < kFlat; ++i) {
    const bool firstLonger = 2 * i < longer, lastLonger = 2 * i + 1 < longer;
    vertices.push_back({firstLonger ? 10.0f : 0.0f, 0, 0});
    vertices.push_back({20, 0, 0});
    vertices.push_back({lastLonger ? 10.0f : 0.0f, 20, 0});
  }
  for (int k = 0; k < 2000; ++k) vertices.push_back({float(k % 40), float(k / 40), float(k % 3) * 0.5f});
  std::vector<tds::Face> faces;
  for (int i = 0; i < kGridFaces; ++i) {
    const auto cell = uint16_t(kGridFrom + (i / 2) % 1959);
    faces.push_back(i % 2 == 0 ? tds::Face{cell, uint16_t(cell + 1), uint16_t(cell + 41)}
                               : tds::Face{cell, uint16_t(cell + 41), uint16_t(cell + 40)});
  }
  for (int i = kFlat - 1; i >= 0; --i) faces.push_back({uint16_t(3 * i), uint16_t(3 * i + 1), uint16_t(3 * i + 2)});
  return tds::File(tds::Object("Sweep", vertices, faces));
}

// Where the triangle text of SweepInput(0) begins.
size_t FaceTextStart(const std::string& data) {
  const size_t faceLines = data.find("\n\n") + 2;
  return data.find('\n', faceLines) + 1;
}

// Only a face whose text ends less than 8 bytes before the buffer's end has
// stores that could reach past it: the sweep converts the inputs whose
// last whole face there ends so.
TEST(BufferEnd, TriangleTextEndingAtEveryOffsetOfTheFullBuffer) {
  ScratchRoot scratch("buffer-end");
  WriteFile(scratch.Path() / "in.3ds", SweepInput(0));
  const size_t start = FaceTextStart(ReferenceData(scratch, scratch.Path() / "in.3ds"));
  int swept = 0;
  for (int longer = 0; longer < int(kFiveDigitFaceText); ++longer) {
    const size_t room = (kBuffer - (start + size_t(longer))) % kFiveDigitFaceText;
    if (room >= 8) continue;
    SCOPED_TRACE(testing::Message() << longer << " longer, " << room << " bytes left after the last whole face");
    ExpectSameAsTheReference(SweepInput(longer));
    if (HasFatalFailure()) return;
    ++swept;
  }
  EXPECT_EQ(swept, 8);
}

// The sweep does reach the buffer's end inside the five-digit faces.
TEST(BufferEnd, SweepCrossesTheBufferInsideTheFiveDigitFaces) {
  ScratchRoot scratch("buffer-end");
  const fs::path input = scratch.Path() / "in.3ds";
  WriteFile(input, SweepInput(0));
  const std::string data = ReferenceData(scratch, input);
  const size_t faceText = FaceTextStart(data);
  EXPECT_LT(faceText + kFiveDigitFaceText, kBuffer);
  EXPECT_GT(faceText + kGridFaces * kFiveDigitFaceText, kBuffer + kFiveDigitFaceText);
  EXPECT_EQ(data.substr(faceText + kGridFaces * kFiveDigitFaceText, 16), "10001 10000 9999");
}

// 2 * faces triangle lines: 32768 faces give the first count past the
// table's 65536 entries.
TEST(BufferEnd, FaceCountsAroundTheIndexTable) {
  for (const int count : {32767, 32768, 32769}) {
    SCOPED_TRACE(count);
    std::vector<tds::Vertex> vertices;
    for (int i = 0; i < 3000; ++i) vertices.push_back({float(i % 173), float(i / 173), float(i % 5) * 0.25f});
    std::vector<tds::Face> faces;
    for (int i = 0; i < count; ++i) {
      const auto a = uint16_t(i % (3000 - 174));
      faces.push_back(i % 2 == 0 ? tds::Face{a, uint16_t(a + 1), uint16_t(a + 174)}
                                 : tds::Face{a, uint16_t(a + 174), uint16_t(a + 173)});
    }
    ExpectSameAsTheReference(tds::File(tds::Object("Count", vertices, faces)));
  }
}

// Count lines are made apart from the corners' table: even the largest
// counts, written at the very end of a buffer, store nothing past it.
TEST(BufferEnd, CountLinesStoreNothingPastTheBuffer) {
  constexpr size_t kSmall = 64;
  struct Guarded {
    char first[kSmall];
    uint64_t afterFirst[4];
    char second[kSmall];
    uint64_t afterSecond[4];
  };
  for (size_t fill = 0; fill < kSmall; ++fill) {
    SCOPED_TRACE(fill);
    auto memory = std::make_unique<Guarded>();
    for (uint64_t& word : memory->afterFirst) word = 0x5a5a5a5a5a5a5a5a;
    for (uint64_t& word : memory->afterSecond) word = 0x5a5a5a5a5a5a5a5a;
    std::string text;
    meshvane::StringSink sink(&text);
    {
      meshvane::TextOutput out(memory->first, memory->second, kSmall);
      out.Attach(sink);
      for (size_t i = 0; i < fill; ++i) out.PutChar('x');
      for (const uint32_t value : {65534u, 65535u, 65536u, 65537u, 4000000000u}) meshvane::PutVertexCountLine(out, value);
      ASSERT_TRUE(out.Finish());
    }
    EXPECT_EQ(text, std::string(fill, 'x') + "65534\n65535\n65536\n65537\n4000000000\n");
    for (const uint64_t word : memory->afterFirst) EXPECT_EQ(word, 0x5a5a5a5a5a5a5a5au);
    for (const uint64_t word : memory->afterSecond) EXPECT_EQ(word, 0x5a5a5a5a5a5a5a5au);
  }
}

}  // namespace
