/*
 * Converts small in-memory mesh files and compares the returned data text and report with expected
 * ones. Some files come whole from fixtures and case tables, the others are assembled here from
 * objects, vertices and faces. A result of 0 marks an accepted file, 1 a rejected one.
 */
#include <gtest/gtest.h>

#include "tests/support/convert.h"
#include "tests/support/data_file_check.h"
#include "tests/support/fixtures.h"
#include "tests/support/mesh_cases.h"

namespace {

using namespace tds;
using testing_support::CheckDataFile;
using testing_support::Convert;
using testing_support::Lines;

using mesh_cases::MeshFile;

TEST(MeshChunks, OneTriangle) {
  auto run = Convert(fixtures::OneTriangle());
  ASSERT_EQ(run.result, 0);
  EXPECT_EQ(run.data, fixtures::kOneTriangleData);
  // Each length includes the 6-byte chunk header and the 2-byte entry count: 6 + 2 + 3 * 12 = 44
  // and 6 + 2 + 8 = 16.
  EXPECT_NE(run.report.find("\n\t\t\tVertex Array - 0x4110: 44 bytes -  3 entries\n\n"
                            "\n\t\t\tFace Array - 0x4120: 16 bytes -  1 entries\n\n\n"),
            std::string::npos);
}

TEST(MeshChunks, WorkedExampleDataFile) {
  auto run = Convert(fixtures::WorkedExample());
  ASSERT_EQ(run.result, 0);
  auto lines = Lines(run.data);
  // Vertex count, 8 vertex lines, an empty line, triangle count, two lines for each of 12 faces: 1
  // + 8 + 1 + 1 + 24 = 35.
  ASSERT_EQ(lines.size(), 35u);
  EXPECT_EQ(lines[0], "8");
  // Vertex 0 is a corner of five faces: two facing -Z, two -Y, one -X.
  EXPECT_EQ(lines[1], "0.000000 0.000000 0.000000 -0.200000 -0.400000 -0.400000");
  EXPECT_EQ(lines[9], "");
  EXPECT_EQ(lines[10], "24");
  EXPECT_EQ(lines[11], "1 2 0");  // face (0, 2, 1): C B A
  EXPECT_EQ(lines[12], "2 0 1");  //                 B A C
  EXPECT_EQ(CheckDataFile(run.data), "");
}

// The files differ only in the face's fourth number, which must change neither the data nor the
// report.
TEST(MeshChunks, CornerOrderAndFlags) {
  std::vector<Vertex> ten(10, Vertex{0, 0, 0});
  for (int i = 0; i < 10; ++i) ten[size_t(i)] = {float(i), float(i * i), float(i % 3)};
  auto a = Convert(File(Object("F", ten, {{5, 9, 7, 0}})));
  auto b = Convert(File(Object("F", ten, {{5, 9, 7, 0xFFFF}})));
  ASSERT_EQ(a.result, 0);
  EXPECT_NE(a.data.find("\n7 9 5\n9 5 7\n"), std::string::npos);
  EXPECT_EQ(a.data, b.data);
  EXPECT_EQ(a.report, b.report);
}

TEST(MeshChunks, PositionsAreWrittenFromSinglePrecision) {
  // The float nearest 100.1 is about 100.0999985; the double 100.1 would print as 100.100000.
  const float hundredPointOne = std::bit_cast<float>(0x42C83333u);
  auto run = Convert(File(Object("P", {{hundredPointOne, -0.0f, 0}, {1, 0, 0}, {0, 1, 0}}, {})));
  ASSERT_EQ(run.result, 0);
  EXPECT_EQ(Lines(run.data)[1], "100.099998 -0.000000 0.000000 0.000000 0.000000 0.000000");
}

TEST(MeshChunks, SequencesOfMeshChunks) {
  for (const auto& c : mesh_cases::DataCases()) {
    SCOPED_TRACE(c.name);
    auto run = Convert(c.file);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.data, c.data);
  }
}

TEST(MeshChunks, SubChunkLengthIsReported) {
  auto run = Convert(MeshFile(Cat(VertexArray(fixtures::TriangleVertices()),
                                  FaceArray(fixtures::TriangleFaces(), Chunk(kSmoothGroup, Bytes(14, 0))))));
  // The 14 bytes and their own 6-byte header add 20 to the bare array's 16.
  EXPECT_NE(run.report.find("Face Array - 0x4120: 36 bytes -  1 entries"), std::string::npos);
}

TEST(MeshChunks, TwoObjectsGiveTwoBlocks) {
  std::vector<Vertex> quad = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  auto run = Convert(File(Object("T", fixtures::TriangleVertices(), fixtures::TriangleFaces()),
                          Object("Q", quad, {{0, 1, 2}, {0, 2, 3}})));
  ASSERT_EQ(run.result, 0);
  auto lines = Lines(run.data);
  ASSERT_EQ(lines.size(), 19u);
  EXPECT_EQ(lines[8], "4");
  EXPECT_EQ(lines[14], "4");
  EXPECT_EQ(lines[15], "2 1 0");
  EXPECT_EQ(lines[18], "2 0 3");
  EXPECT_EQ(CheckDataFile(run.data), "");
}

TEST(MeshChunks, BrokenMeshesAreRejected) {
  for (const auto& c : mesh_cases::RejectCases()) {
    SCOPED_TRACE(c.name);
    auto run = Convert(c.file);
    EXPECT_EQ(run.result, 1);
    // The specific warning must come directly before the general one.
    EXPECT_NE(run.report.find("\n*** Warning: " + c.warning + "\n*** Warning: Possible File Corruption\n"),
              std::string::npos)
        << run.report;
  }
}

}  // namespace
