#include <gtest/gtest.h>

#include "tests/support/convert.h"
#include "tests/support/fixtures.h"
#include "viewer/model.h"

namespace {

TEST(ViewerModel, ReadsEveryBlockWithItsOwnIndices) {
  const std::vector<tds::Vertex> quad = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
  auto run = testing_support::Convert(tds::File(tds::Object("T", fixtures::TriangleVertices(), fixtures::TriangleFaces()),
                                                tds::Object("Q", quad, {{0, 1, 2}, {0, 2, 3}})));
  ASSERT_EQ(run.result, 0);
  viewer::Model model;
  std::string error;
  ASSERT_TRUE(viewer::ParseDataFile(run.data, model, error)) << error;
  EXPECT_EQ(model.blocks, 2u);
  EXPECT_EQ(model.VertexCount(), 7u);
  EXPECT_EQ(model.TriangleCount(), 2u + 4u);
  // The second block's "2 1 0" names its own vertices 3, 4, 5 of the whole.
  EXPECT_EQ(std::vector<uint32_t>(model.indices.begin() + 6, model.indices.begin() + 9), (std::vector<uint32_t>{5, 4, 3}));
  EXPECT_EQ(model.FaceCount(), 3u);
  EXPECT_EQ(model.normals[2], 1.0f);
}

TEST(ViewerModel, EmptyFileIsAnEmptyModel) {
  viewer::Model model;
  std::string error;
  EXPECT_TRUE(viewer::ParseDataFile("", model, error));
  EXPECT_EQ(model.TriangleCount(), 0u);
}

TEST(ViewerModel, MalformedFilesNameTheLine) {
  const std::string good = fixtures::kOneTriangleData;
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // the start of the message
  } cases[] = {
      {"missing number", "3\n0 0 0 0 0 1\n1 0 0 0 0\n0 1 0 0 0 1\n\n2\n2 1 0\n1 0 2\n",
       "line 3: expected a vertex line of 6 numbers"},
      {"extra number", "3\n0 0 0 0 0 1\n1 0 0 0 0 1 9\n0 1 0 0 0 1\n\n2\n2 1 0\n1 0 2\n",
       "line 3: expected a vertex line of 6 numbers"},
      {"not a number", "3\n0 0 0 0 0 1\n1 0 0 0 x 1\n0 1 0 0 0 1\n\n2\n2 1 0\n1 0 2\n",
       "line 3: expected a vertex line of 6 numbers"},
      {"index outside its block", "3\n0 0 0 0 0 1\n1 0 0 0 0 1\n0 1 0 0 0 1\n\n2\n2 1 3\n1 0 2\n",
       "line 7: vertex index 3 is outside its block of 3 vertices"},
      {"vertex count above the lines", "4\n0 0 0 0 0 1\n1 0 0 0 0 1\n0 1 0 0 0 1\n\n2\n2 1 0\n1 0 2\n",
       "line 5: expected a vertex line of 6 numbers"},
      {"vertex count below the lines", "2\n0 0 0 0 0 1\n1 0 0 0 0 1\n0 1 0 0 0 1\n\n2\n2 1 0\n1 0 2\n",
       "line 4: expected the empty line"},
      {"triangle lines beyond the count", good + "2 1 0\n", "line 9: expected the vertex count of a block"},
      {"triangle count beyond the end", "3\n0 0 0 0 0 1\n1 0 0 0 0 1\n0 1 0 0 0 1\n\n3\n2 1 0\n1 0 2\n",
       "line 9: the file ends, but the triangle count on line 6 announces 3"},
      {"triangle line of two", "3\n0 0 0 0 0 1\n1 0 0 0 0 1\n0 1 0 0 0 1\n\n2\n2 1\n1 0 2\n",
       "line 7: expected a triangle line of 3 vertex indices"},
      {"not a count", "three\n", "line 1: expected the vertex count of a block"},
      {"vertex lines cut off", "3\n0 0 0 0 0 1\n", "line 3: the file ends, but the vertex count on line 1 announces 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    viewer::Model model;
    std::string error;
    const bool ok = viewer::ParseDataFile(c.text, model, error);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
  }
}

}  // namespace
