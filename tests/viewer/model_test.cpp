#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <sstream>
#include <thread>

#include "tests/support/convert.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_program.h"
#include "tests/viewer/writer_shapes.h"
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
  // One triangle per face: the second line of each is the first again.
  EXPECT_EQ(model.TriangleCount(), 1u + 2u);
  // The second block's "2 1 0" names its own vertices 3, 4, 5 of the whole.
  EXPECT_EQ(std::vector<uint32_t>(model.indices.begin() + 3, model.indices.begin() + 6), (std::vector<uint32_t>{5, 4, 3}));
  EXPECT_EQ(model.FaceCount(), 3u);
  EXPECT_EQ(model.DrawnFaceCount(), 3u);
  EXPECT_EQ(model.normals[2], 1.0f);
}

// Every order of mesh chunks the converter writes out gives a data file the
// viewer reads, as the data says.
TEST(ViewerModel, ReadsEveryShapeTheConverterWrites) {
  for (const viewer_tests::WriterShape& shape : viewer_tests::WriterShapes()) {
    SCOPED_TRACE(shape.name);
    const auto run = testing_support::Convert(shape.file);
    ASSERT_EQ(run.result, 0);
    viewer::Model model;
    std::string error;
    ASSERT_TRUE(viewer::ParseDataFile(run.data, model, error)) << error << "\n" << run.data;
    EXPECT_EQ(model.VertexCount(), shape.vertices);
    EXPECT_EQ(model.TriangleCount(), shape.triangles);
    EXPECT_EQ(model.blocks, shape.blocks);
    for (uint32_t index : model.indices) EXPECT_LT(index, model.VertexCount());
  }
}

// Two triangle parts after one vertex part: each draws its own copy of the
// vertices, with the normals of its own faces.
TEST(ViewerModel, ASecondTrianglePartUsesItsOwnCopyOfTheVertices) {
  const std::string text =
      "3\n0 0 0 0 0 1\n1 0 0 0 0 1\n0 1 0 0 0 1\n\n2\n2 1 0\n1 0 2\n"
      "0 0 0 0 0 -1\n1 0 0 0 0 -1\n0 1 0 0 0 -1\n\n2\n0 1 2\n1 2 0\n";
  viewer::Model model;
  std::string error;
  ASSERT_TRUE(viewer::ParseDataFile(text, model, error)) << error;
  EXPECT_EQ(model.indices, (std::vector<uint32_t>{2, 1, 0, 3, 4, 5}));
  EXPECT_EQ(model.normals[3 * 3 + 2], -1.0f);
  EXPECT_EQ(model.FaceCount(), 2u);
}

// A triangle with any corner infinite or not a number has nowhere to be
// drawn; the others are drawn, and the faces drawn say so.
TEST(ViewerModel, TrianglesWithACornerNotFiniteAreLeftOut) {
  for (const char* bad : {"inf", "-inf", "nan", "-nan"}) {
    for (int axis = 0; axis < 3; ++axis) {
      std::string corner[3] = {"0", "0", "5"};
      corner[axis] = bad;
      const std::string text = "4\n0 0 0 0 0 1\n1 0 0 0 0 1\n0 1 0 0 0 1\n" + corner[0] + " " + corner[1] + " " +
                               corner[2] + " 0 0 1\n\n4\n2 1 0\n1 0 2\n3 1 0\n1 0 3\n";
      SCOPED_TRACE(text);
      viewer::Model model;
      std::string error;
      ASSERT_TRUE(viewer::ParseDataFile(text, model, error)) << error;
      EXPECT_EQ(model.indices, (std::vector<uint32_t>{2, 1, 0}));
      EXPECT_EQ(model.FaceCount(), 2u);
      EXPECT_EQ(model.DrawnFaceCount(), 1u);
    }
  }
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
      {"vertex lines with no count before them", "0 0 0 0 0 1\n", "line 1: expected the vertex count of a block"},
      {"an empty line after a vertex count", "3\n\n2\n", "line 2: expected the vertex count of a block, or the 3"},
      {"a triangle part first that names a vertex", "\n2\n0 0 0\n0 0 0\n",
       "line 3: vertex index 0 is outside its block of 0 vertices"},
      {"no triangle count after an empty triangle part", "\n\n", "line 2: expected the triangle count"},
      {"triangle count beyond the end", "3\n0 0 0 0 0 1\n1 0 0 0 0 1\n0 1 0 0 0 1\n\n3\n2 1 0\n1 0 2\n",
       "line 9: the file ends, but the triangle count on line 6 announces 3"},
      {"triangle line of two", "3\n0 0 0 0 0 1\n1 0 0 0 0 1\n0 1 0 0 0 1\n\n2\n2 1\n1 0 2\n",
       "line 7: expected a triangle line of 3 vertex indices"},
      {"not a count", "three\n", "line 1: expected the vertex count of a block"},
      {"vertex lines cut off", "3\n0 0 0 0 0 1\n", "line 3: the file ends, but the vertex count on line 1 announces 3"},
      {"a line too long", "3\n0 0 0 0 0 1\n" + std::string(5000, '1') + "\n0 1 0 0 0 1\n\n2\n2 1 0\n1 0 2\n",
       "line 3: longer than 4096 characters"},
      {"a long line in place of the empty one", "1\n0 0 0 0 0 1\n" + std::string(4097, ' ') + "\n0\n",
       "line 3: longer than 4096 characters"},
      // Each byte is read once, whatever a count claims: a count of lines
      // to come and then a line too long once made every line it claimed a
      // rescan of that one line (minutes for this file).
      {"a large count, then a line too long", "999999999\n" + std::string(200000, '1') + "\n",
       "line 2: longer than 4096 characters"},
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

// The whole sample, read from its file through the fixed buffer (its lines
// cross the buffer's edges many times), against a plain reading of its text.
TEST(ViewerModel, StreamedFileMatchesAPlainReadingOfItsText) {
  testing_support::ScratchRoot root;
  const std::string sample = testing_support::ReadFile(testing_support::fs::path(MESHVANE_SOURCE_DIR) / "samples/teapot.3ds");
  const std::string text = testing_support::Convert(tds::Bytes(sample.begin(), sample.end())).data;
  ASSERT_GT(text.size(), 4u << 16);
  testing_support::WriteFile(root.DataFile(), text.substr(0, text.size() - 1));  // and no last line feed

  std::vector<float> positions, normals;
  std::vector<uint32_t> indices;
  std::istringstream plain(text);
  size_t vertices = 0, triangles = 0;
  plain >> vertices;
  for (size_t i = 0; i < vertices; ++i) {
    float v[6];
    for (float& f : v) plain >> f;
    positions.insert(positions.end(), v, v + 3);
    normals.insert(normals.end(), v + 3, v + 6);
  }
  plain >> triangles;
  for (size_t i = 0; i < triangles; ++i) {
    uint32_t t[3];
    plain >> t[0] >> t[1] >> t[2];
    if (i % 2 == 0) indices.insert(indices.end(), t, t + 3);  // the second line of a face repeats the first
  }

  viewer::Model model;
  std::string error;
  ASSERT_TRUE(viewer::ReadDataFile(root.DataFile().string(), model, error)) << error;
  EXPECT_EQ(model.FaceCount(), 6320u);
  EXPECT_EQ(model.positions, positions);
  EXPECT_EQ(model.normals, normals);
  EXPECT_EQ(model.indices, indices);
  // The arrays were sized once, exactly.
  EXPECT_EQ(model.positions.capacity(), positions.size());
  EXPECT_EQ(model.indices.capacity(), indices.size());
}

TEST(ViewerModel, UnreadableFilesSayWhy) {
  testing_support::ScratchRoot root;
  viewer::Model model;
  std::string error;
  EXPECT_FALSE(viewer::ReadDataFile((root.Etc() / "missing").string(), model, error));
  EXPECT_EQ(error, "cannot be read: No such file or directory");
  EXPECT_FALSE(viewer::ReadDataFile(root.Etc().string(), model, error));
  EXPECT_EQ(error, "is not a regular file");
}

// The longest line is kLongestLine characters, its line feed not counted:
// one that long reads, one more does not, wherever the buffer's edge falls.
TEST(ViewerModel, TheLongestLineIsExactlyTheLimit) {
  struct Case {
    const char* name;
    size_t length;  // of the padded vertex line
    size_t before;  // bytes of blank lines ahead of the file, to move the buffer's edge
    bool reads;
  } cases[] = {
      {"at the limit", viewer::kLongestLine, 0, true},
      {"one over", viewer::kLongestLine + 1, 0, false},
      {"at the limit across the buffer's edge", viewer::kLongestLine, 65536 - 2000, true},
      {"one over across the buffer's edge", viewer::kLongestLine + 1, 65536 - 2000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string vertex = "1 0 0 0 0 1";
    vertex.append(c.length - vertex.size(), ' ');
    // Empty triangle parts first (an empty line and a count of 0 each), so
    // the long line starts where the case says.
    std::string text;
    while (text.size() + 3 <= c.before) text += "\n0\n";
    const auto lineNumber = size_t(std::count(text.begin(), text.end(), '\n')) + 3;
    text += "3\n0 0 0 0 0 1\n" + vertex + "\n0 1 0 0 0 1\n\n2\n0 1 2\n1 2 0\n";
    viewer::Model model;
    std::string error;
    EXPECT_EQ(viewer::ParseDataFile(text, model, error), c.reads) << error;
    if (c.reads) {
      EXPECT_EQ(model.DrawnFaceCount(), 1u);
    } else {
      EXPECT_EQ(error, "line " + std::to_string(lineNumber) + ": longer than 4096 characters");
    }
  }
}

// A triangle met again soon after, in any turn of its corners, is drawn
// once; a mirrored one (the other winding) and a triangle of other corners
// are not the same; the file's own count of faces stays.
TEST(ViewerModel, ATriangleRepeatedIsDrawnOnce) {
  std::string text = "4\n0 0 0 0 0 1\n1 0 0 0 0 1\n0 1 0 0 0 1\n1 1 0 0 0 1\n\n";
  const char* lines[] = {"0 1 2", "1 2 0", "2 0 1", "0 1 2", "0 2 1", "1 3 2", "1 3 2", "0 1 2"};
  text += std::to_string(std::size(lines)) + "\n";
  for (const char* line : lines) text += std::string(line) + "\n";
  viewer::Model model;
  std::string error;
  ASSERT_TRUE(viewer::ParseDataFile(text, model, error)) << error;
  EXPECT_EQ(model.indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 1, 1, 3, 2}));
  EXPECT_EQ(model.triangleLines, 8u);

  // A million lines of one triangle cost one.
  std::string copies = "3\n0 0 0 0 0 1\n1 0 0 0 0 1\n0 1 0 0 0 1\n\n1000000\n";
  for (int i = 0; i < 1000000; ++i) copies += "0 1 2\n";
  ASSERT_TRUE(viewer::ParseDataFile(copies, model, error)) << error;
  EXPECT_EQ(model.DrawnFaceCount(), 1u);
}

// The reader takes the data file's shared lock: while a rewrite in place
// holds the exclusive one it waits, reads the whole file once the rewrite
// is done, and says so when it gives up.
TEST(ViewerModel, AFileRewrittenInPlaceIsReadWholeOrNotAtAll) {
  testing_support::ScratchRoot root;
  const std::filesystem::path data = root.DataFile();
  testing_support::WriteFile(data, fixtures::kOneTriangleData);
  const int writer = open(data.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(flock(writer, LOCK_EX), 0);
  viewer::Model model;
  std::string error;
  EXPECT_FALSE(viewer::ReadDataFile(data.string(), model, error, 200));
  EXPECT_EQ(error, "is being rewritten in place; gave up waiting for it after 0.2 s");
  // Half rewritten, then finished and unlocked while the reader waits.
  ASSERT_EQ(ftruncate(writer, 3), 0);
  std::thread rewrite([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string text = fixtures::kOneTriangleData;
    EXPECT_EQ(pwrite(writer, text.data(), text.size(), 0), ssize_t(text.size()));
    flock(writer, LOCK_UN);
  });
  EXPECT_TRUE(viewer::ReadDataFile(data.string(), model, error, 5000)) << error;
  EXPECT_EQ(model.DrawnFaceCount(), 1u);
  rewrite.join();
  close(writer);
}

// The input the converter recorded on the data file comes with the model.
TEST(ViewerModel, TheSourceRecordedOnTheFileComesWithIt) {
  testing_support::ScratchRoot root;
  const std::filesystem::path data = root.DataFile();
  testing_support::WriteFile(data, fixtures::kOneTriangleData);
  viewer::Model model;
  std::string error;
  ASSERT_TRUE(viewer::ReadDataFile(data.string(), model, error)) << error;
  EXPECT_EQ(model.source, "");
  const std::string source = "/models/tent.3ds";
  if (setxattr(data.c_str(), "user.meshvane.source", source.data(), source.size(), 0) != 0) {
    GTEST_SKIP() << "the file system keeps no extended attributes";
  }
  ASSERT_TRUE(viewer::ReadDataFile(data.string(), model, error)) << error;
  EXPECT_EQ(model.source, source);
}

}  // namespace
