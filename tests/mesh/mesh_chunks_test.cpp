#include <gtest/gtest.h>

#include "tests/support/convert.h"
#include "tests/support/data_file_check.h"
#include "tests/support/fixtures.h"

namespace {

using namespace tds;
using testing_support::CheckDataFile;
using testing_support::Convert;
using testing_support::Lines;

// A Triangular Mesh holding `inner` in a valid file.
Bytes MeshFile(const Bytes& inner) { return File(Chunk(kNamedObject, Name("M"), Chunk(kTriMesh, inner))); }

TEST(MeshChunks, OneTriangle) {
  auto run = Convert(fixtures::OneTriangle());
  ASSERT_EQ(run.result, 0);
  EXPECT_EQ(run.data, fixtures::kOneTriangleData);
  EXPECT_NE(run.report.find("\n\t\t\tVertex Array - 0x4110: 44 bytes -  3 entries\n\n"
                            "\n\t\t\tFace Array - 0x4120: 16 bytes -  1 entries\n\n\n"),
            std::string::npos);
}

TEST(MeshChunks, WorkedExampleDataFile) {
  auto run = Convert(fixtures::WorkedExample());
  ASSERT_EQ(run.result, 0);
  auto lines = Lines(run.data);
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
  const float hundredPointOne = std::bit_cast<float>(0x42C83333u);
  auto run = Convert(File(Object("P", {{hundredPointOne, -0.0f, 0}, {1, 0, 0}, {0, 1, 0}}, {})));
  ASSERT_EQ(run.result, 0);
  EXPECT_EQ(Lines(run.data)[1], "100.099998 -0.000000 0.000000 0.000000 0.000000 0.000000");
}

struct DataCase {
  const char* name;
  Bytes file;
  std::string data;
};

std::vector<DataCase> DataCases() {
  const auto tri = fixtures::TriangleVertices();
  return {
      {"empty mesh", MeshFile(Cat(VertexArray({}), FaceArray({}))), "0\n\n0\n"},
      {"vertices without faces",
       MeshFile(Cat(VertexArray({{1, 2, 3}, {4, 5, 6}}), FaceArray({}))),
       "2\n1.000000 2.000000 3.000000 0.000000 0.000000 0.000000\n"
       "4.000000 5.000000 6.000000 0.000000 0.000000 0.000000\n\n0\n"},
      {"vertex array with no face array", File(Chunk(kNamedObject, Name("A"), Chunk(kTriMesh, VertexArray(tri)))),
       "3\n"},
      {"vertex array with no face array, then an object",
       File(Chunk(kNamedObject, Name("A"), Chunk(kTriMesh, VertexArray(tri))), Object("B", tri, fixtures::TriangleFaces())),
       "3\n" + fixtures::kOneTriangleData},
      {"face array with a sub-chunk",
       MeshFile(Cat(VertexArray(tri), FaceArray(fixtures::TriangleFaces(), Chunk(kSmoothGroup, Bytes(14, 0xAB))))),
       fixtures::kOneTriangleData},
      {"second face array writes the vertices again",
       MeshFile(Cat(VertexArray(tri), FaceArray(fixtures::TriangleFaces()), FaceArray({{0, 2, 1}}))),
       fixtures::kOneTriangleData +
           "0.000000 0.000000 0.000000 0.000000 0.000000 -1.000000\n"
           "1.000000 0.000000 0.000000 0.000000 0.000000 -1.000000\n"
           "0.000000 1.000000 0.000000 0.000000 0.000000 -1.000000\n"
           "\n2\n1 2 0\n2 0 1\n"},
      {"face array before any vertex array, without faces",
       MeshFile(Cat(FaceArray({}), VertexArray(tri), FaceArray(fixtures::TriangleFaces()))),
       "\n0\n" + fixtures::kOneTriangleData},
  };
}

TEST(MeshChunks, SequencesOfMeshChunks) {
  for (const DataCase& c : DataCases()) {
    SCOPED_TRACE(c.name);
    auto run = Convert(c.file);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.data, c.data);
  }
}

TEST(MeshChunks, SubChunkLengthIsReported) {
  auto run = Convert(MeshFile(Cat(VertexArray(fixtures::TriangleVertices()),
                                  FaceArray(fixtures::TriangleFaces(), Chunk(kSmoothGroup, Bytes(14, 0))))));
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

struct RejectCase {
  const char* name;
  Bytes file;
  std::string warning;
};

std::vector<RejectCase> RejectCases() {
  const auto tri = fixtures::TriangleVertices();
  return {
      {"corner equal to the vertex count", MeshFile(Cat(VertexArray(tri), FaceArray({{0, 1, 3}}))),
       "Face 0 of Face Array chunk 0x4120 at offset 100 names vertex 3, but the mesh has 3 vertices"},
      {"corner far beyond", MeshFile(Cat(VertexArray(tri), FaceArray({{0, 1, 2}, {65535, 1, 2}}))),
       "Face 1 of Face Array chunk 0x4120 at offset 100 names vertex 65535, but the mesh has 3 vertices"},
      {"faces before any vertex array", MeshFile(FaceArray({{0, 0, 0}})),
       "Face 0 of Face Array chunk 0x4120 at offset 56 names vertex 0, but the mesh has 0 vertices"},
      {"vertex count cut off", Chunk(kMain, Cat(U16(kVertexArray), U32(8), Bytes{1})),
       "The vertex count of chunk 0x4110 at offset 6 is cut off by the end of the file: it needs 2 bytes, 1 remain"},
      {"vertex records cut off", Chunk(kMain, Cat(U16(kVertexArray), U32(8), U16(65535), Bytes(30, 0))),
       "The vertex table of chunk 0x4110 at offset 6 is cut off by the end of the file: it needs 786420 bytes, 30 "
       "remain"},
      {"face records cut off", Chunk(kMain, Cat(VertexArray(tri), U16(kFaceArray), U32(16), U16(2), Bytes(9, 0))),
       "The face table of chunk 0x4120 at offset 50 is cut off by the end of the file: it needs 16 bytes, 9 remain"},
  };
}

TEST(MeshChunks, BrokenMeshesAreRejected) {
  for (const RejectCase& c : RejectCases()) {
    SCOPED_TRACE(c.name);
    auto run = Convert(c.file);
    EXPECT_EQ(run.result, 1);
    EXPECT_NE(run.report.find("\n*** Warning: " + c.warning + "\n*** Warning: Possible File Corruption\n"),
              std::string::npos)
        << run.report;
  }
}

}  // namespace
