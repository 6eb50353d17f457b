// A large mesh's normals by ranges and its text in pieces (io/line_pieces.h,
// mesh/normals.h) give the data file and the report of the serial
// conversion, byte for byte, on any runner: runners that claim several jobs
// at once but run them one after the other in a shuffled order, and the
// platform's pool of real threads. The serial conversion itself is held to
// the separate reading by the golden tests. The meshes sit on and around
// every size where the work starts to be split, span several rounds of
// pieces, and have lines much longer than a piece's guess, so that pieces
// leave items out for the hand-over to write.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "meshvane/io/in_memory.h"
#include "meshvane/walk/convert.h"
#include "platform/cores/task_pool.h"
#include "tests/support/random_mesh.h"
#include "tests/support/run_program.h"
#include "tools/chunk_builder.h"

namespace {

using testing_support::Positions;
using testing_support::RandomMesh;
using testing_support::ReadFile;

struct Case {
  const char* name;
  tds::Bytes input;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  // The golden inputs: the sample is split, the others are not.
  for (const char* name : {"sphere", "scene"}) {
    const std::string bytes = ReadFile(std::string(MESHVANE_SOURCE_DIR) + "/tests/data/" + name + ".3ds");
    cases.push_back({name, tds::Bytes(bytes.begin(), bytes.end())});
  }
  const std::string teapot = ReadFile(std::string(MESHVANE_SOURCE_DIR) + "/samples/teapot.3ds");
  cases.push_back({"teapot", tds::Bytes(teapot.begin(), teapot.end())});
  // Vertex lines are split from 4545 vertices on (more than two pieces'
  // guess), triangle lines from 7069 faces, normals from 4096 faces; a round
  // of four pieces holds 7952 vertex lines.
  const struct {
    uint32_t vertices, faces;
  } sizes[] = {{4544, 4095}, {4545, 4096}, {4546, 7068}, {7952, 7069}, {7953, 7070}, {20000, 30000}, {65535, 65535}};
  for (const auto& [vertices, faces] : sizes)
    cases.push_back({"small numbers", tds::File(RandomMesh(vertices, faces, Positions::kSmall, vertices))});
  // Lines three times the guess, from the start or after a third.
  cases.push_back({"huge numbers", tds::File(RandomMesh(30000, 20000, Positions::kHuge, 7))});
  cases.push_back({"small, then huge numbers", tds::File(RandomMesh(40000, 40000, Positions::kSmallThenHuge, 8))});
  // Meshes of every size one after the other, and a second Face Array.
  cases.push_back({"several meshes", tds::File(RandomMesh(9000, 12000, Positions::kSmall, 9), RandomMesh(3, 1, Positions::kSmall, 10),
                                               RandomMesh(12000, 9000, Positions::kHuge, 11))});
  return cases;
}

meshvane::Conversion ConvertOn(const tds::Bytes& input, meshvane::TaskRunner& runner) {
  return meshvane::ConvertInMemory(input.data(), input.size(), true, 0, &runner);
}

TEST(LinePieces, EveryRunnerGivesTheSerialText) {
  platform::TaskPool pool(4);
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(c.input.size());
    meshvane::SerialRunner serial;
    const meshvane::Conversion want = ConvertOn(c.input, serial);
    ASSERT_EQ(want.result, 0);
    for (const size_t width : {size_t{2}, size_t{3}, size_t{8}, size_t{64}}) {
      for (const uint64_t seed : {uint64_t{1}, uint64_t{2}}) {
        SCOPED_TRACE(testing::Message() << "shuffled, " << width << " at once, seed " << seed);
        meshvane::ShuffledRunner shuffled(width, seed);
        const meshvane::Conversion got = ConvertOn(c.input, shuffled);
        EXPECT_EQ(got.result, 0);
        EXPECT_TRUE(got.data == want.data) << "data file differs, " << got.data.size() << " bytes against "
                                           << want.data.size();
        EXPECT_EQ(got.report, want.report);
      }
    }
    SCOPED_TRACE("the pool of four threads");
    const meshvane::Conversion got = ConvertOn(c.input, pool);
    EXPECT_TRUE(got.data == want.data) << "data file differs, " << got.data.size() << " bytes against "
                                       << want.data.size();
    EXPECT_EQ(got.report, want.report);
  }
  EXPECT_EQ(pool.ThreadsStarted(), 3u);
}

}  // namespace
