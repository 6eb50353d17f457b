// The framing's rule on models made in memory: what counts, what is left
// out as an outlier, and what stays as the model's own.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "viewer/framing.h"

namespace {

// A flat n x n grid of unit cells in the X-Y plane from the origin, as two
// triangles per cell.
viewer::Model GridModel(int n) {
  viewer::Model m;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) m.positions.insert(m.positions.end(), {float(i), float(j), 0});
  const auto at = [n](int i, int j) { return uint32_t(j * (n + 1) + i); };
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      m.indices.insert(m.indices.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      m.indices.insert(m.indices.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  }
  m.normals.assign(m.positions.size(), 0);
  return m;
}

uint32_t AddVertex(viewer::Model& m, float x, float y, float z) {
  m.positions.insert(m.positions.end(), {x, y, z});
  m.normals.insert(m.normals.end(), {0, 0, 1});
  return uint32_t(m.VertexCount() - 1);
}

// The grid of 10 alone: centred at (5, 5, 0), radius 5 sqrt 2.
constexpr float kGridRadius = 7.0710678f;

TEST(ViewerFraming, CountsOnlyTheCornersOfTrianglesDrawnWithAnArea) {
  viewer::Model m = GridModel(10);
  AddVertex(m, 0, 0, 2e35f);  // used by no triangle
  const uint32_t far = AddVertex(m, 4e6f, 4e6f, 4e6f);
  m.indices.insert(m.indices.end(), {far, far, far});  // a point
  const uint32_t along = AddVertex(m, 9e6f, 0, 0);
  m.indices.insert(m.indices.end(), {0, 1, along});  // a line: on the X axis with corners 0 and 1
  const viewer::Framing f = viewer::FrameModel(m);
  EXPECT_FLOAT_EQ(f.center[0], 5);
  EXPECT_FLOAT_EQ(f.center[1], 5);
  EXPECT_FLOAT_EQ(f.center[2], 0);
  EXPECT_FLOAT_EQ(f.radius, kGridRadius);
}

TEST(ViewerFraming, LeavesOutAFewCornersFarBeyondTheRestAndKeepsSpikes) {
  struct Case {
    const char* name;
    float reach;     // of the extra triangles' far corner, from the grid's centre
    int triangles;   // of such triangles, each with a far corner of its own
    bool keptByRule;
  } cases[] = {
      {"one corner a million times out", 5e6f, 1, false},
      {"spikes three times the body", 3 * kGridRadius, 8, true},
      {"spikes twenty times the body", 20 * kGridRadius, 4, true},
      // A share above the rule's is the model's own, however far.
      {"many far corners are a part of the model", 5e6f, 40, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 441 vertices (1 % of them is 4), over 10 x 10 like the grid of 10.
    viewer::Model m = GridModel(20);
    for (size_t i = 0; i < m.positions.size(); i += 3) m.positions[i] /= 2, m.positions[i + 1] /= 2;
    for (int t = 0; t < c.triangles; ++t) {
      const float angle = 6.2831853f * float(t) / float(c.triangles);
      const uint32_t tip = AddVertex(m, 5 + c.reach * std::cos(angle), 5 + c.reach * std::sin(angle), 1);
      m.indices.insert(m.indices.end(), {0, 1, tip});
    }
    const viewer::Framing f = viewer::FrameModel(m);
    if (c.keptByRule) {
      EXPECT_GE(f.radius, c.reach * 0.99f);
    } else {
      EXPECT_NEAR(f.radius, kGridRadius, 0.01f);
      EXPECT_NEAR(f.center[0], 5, 0.01f);
    }
  }
}

TEST(ViewerFraming, NothingDrawnGetsAUsableScale) {
  viewer::Model m;
  AddVertex(m, 3, 4, 5);
  EXPECT_EQ(viewer::FrameModel(m).radius, 1);
  const float max = std::numeric_limits<float>::max();
  m = viewer::Model{};
  m.indices = {AddVertex(m, -max, 0, 0), AddVertex(m, max, 0, 0), AddVertex(m, 0, max, 0)};
  const viewer::Framing f = viewer::FrameModel(m);
  EXPECT_TRUE(std::isfinite(f.radius));
  EXPECT_GT(f.radius, 0);
}

// The rule's edges, where a comparison one step off changes the picture: a
// corner exactly kOutlierFactor times the body away is the model's own, and
// a model whose corners mostly share one point (a body of no size) has no
// outliers at all.
TEST(ViewerFraming, TheRuleAtItsEdges) {
  // Copies of the octahedron's eight faces, each with corners of its own, so
  // every corner is exactly 1 from the median point, the origin.
  const auto octahedra = [](int copies) {
    viewer::Model m;
    const float axes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int copy = 0; copy < copies; ++copy) {
      for (int x : {0, 1})
        for (int y : {2, 3})
          for (int z : {4, 5}) {
            for (int a : {x, y, z}) AddVertex(m, axes[a][0], axes[a][1], axes[a][2]);
            const auto last = uint32_t(m.VertexCount());
            m.indices.insert(m.indices.end(), {last - 3, last - 2, last - 1});
          }
    }
    return m;
  };
  struct Case {
    const char* name;
    viewer::Model model;
    float radius;  // what the framing must hold
  } cases[] = {
      {"a corner exactly at the limit stays", {}, float(viewer::kOutlierFactor)},
      {"corners mostly at one point: the rest is the model", {}, 3},
  };
  cases[0].model = octahedra(20);  // 480 corners, 1 far: within the share
  {
    viewer::Model& m = cases[0].model;
    const uint32_t tip = AddVertex(m, float(viewer::kOutlierFactor), 0, 0);
    m.indices.insert(m.indices.end(), {0, 1, tip});
  }
  {
    viewer::Model& m = cases[1].model;
    // A fan of 600 triangles, each with a corner of its own at the origin
    // and two corners shared by all, and one small triangle 3 away: under
    // 1 % of the corners are off the origin, but there is no body to be far
    // from.
    const uint32_t b = AddVertex(m, 0.01f, 0, 0), c = AddVertex(m, 0, 0.01f, 0);
    for (int t = 0; t < 600; ++t) m.indices.insert(m.indices.end(), {AddVertex(m, 0, 0, 0), b, c});
    m.indices.insert(m.indices.end(), {AddVertex(m, 3, 0, 0), AddVertex(m, 3, 0.1f, 0), AddVertex(m, 3, 0, 0.1f)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const viewer::Framing f = viewer::FrameModel(c.model);
    EXPECT_GE(f.radius, c.radius * 0.49f) << "the far corner was left out";
  }
}

}  // namespace
