/*
 * Checks face normals and the vertex normals averaged from them, mostly bit for bit, since a
 * different order of operations can change the last digit. Meshes go into the global `shared`
 * tables, ComputeFaceNormals() must run before ComputeVertexNormals(), and the tests read the
 * results back from the same tables. Expected values are worked out by hand for small meshes;
 * random meshes are compared with a plain quadratic reference, and the largest one with sums
 * gathered here.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "meshvane/mesh/normals.h"

namespace meshvane {
namespace {

// Bit-for-bit comparison: -0.0 differs from +0.0, and NaN equals itself.
::testing::AssertionResult SameBits(const Vector& got, const Vector& want) {
  auto bits = [](double d) { return std::bit_cast<uint64_t>(d); };
  if (bits(got.X) == bits(want.X) && bits(got.Y) == bits(want.Y) && bits(got.Z) == bits(want.Z)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << std::hexfloat << "(" << got.X << ", " << got.Y << ", " << got.Z
                                       << ") != (" << want.X << ", " << want.Y << ", " << want.Z << ")";
}

// Only the entries below the two counts are overwritten, so those above keep what an earlier test
// left there. The face normals come first because the vertex normals are means of them.
void SetMesh(const std::vector<Point3D>& points, const std::vector<Triangle>& faces) {
  shared.vertexCount = uint32_t(points.size());
  shared.faceCount = uint32_t(faces.size());
  for (size_t i = 0; i < points.size(); ++i) shared.vertex[i] = points[i];
  for (size_t i = 0; i < faces.size(); ++i) shared.face[i] = faces[i];
  ComputeFaceNormals();
  ComputeVertexNormals();
}

Vector FaceNormalOf(Point3D a, Point3D b, Point3D c) {
  SetMesh({a, b, c}, {{0, 1, 2}});
  return shared.faceVect[0];
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The normal is (b - a) x (c - a) times 1 / length, unless the length is below 1e-10. For
// "multiplied by the scale" the product is (-1, 0, -7) with length sqrt(50), and -7 * (1 /
// sqrt(50)) rounds differently from -7 / sqrt(50). The two threshold cases have lengths 2^-34,
// about 5.8e-11, and 2^-32, about 2.3e-10. The negative zero comes from 0 * -1 - 0 * 1.
TEST(FaceNormals, ValuesToTheLastBit) {
  struct Case {
    const char* name;
    Point3D a, b, c;
    Vector normal;
  } cases[] = {
      {"unit right triangle", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"reversed winding", {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
      {"scale 1/6 gives exactly 1", {0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {0, 0, 1}},
      // Multiplying by the factor, not dividing by the length: the latter
      // would give -0.9899494936611665.
      {"multiplied by the scale", {0, 0, 0}, {0, 1, 0}, {7, 0, -1}, {-0.1414213562373095, 0, -0.9899494936611666}},
      {"collinear", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 0, 0}},
      {"below 1e-10 stays unscaled", {0, 0, 0}, {0x1p-17f, 0, 0}, {0, 0x1p-17f, 0}, {0, 0, 0x1p-34}},
      {"above 1e-10 is scaled", {0, 0, 0}, {0x1p-16f, 0, 0}, {0, 0x1p-16f, 0}, {0, 0, 1}},
      {"negative zero component", {0, 0, 0}, {1, 0, 0}, {0, 1, -1}, {-0.0, 0.7071067811865475, 0.7071067811865475}},
      // Edges whose float differences are inexact: subtracting in single
      // precision moves every component by about 1e-8. Worked out apart, in
      // double arithmetic from the floats' exact values.
      {"edges subtracted in double", {0.1f, -2.5f, 0.003f}, {-3.7f, 0.2f, 1.9f}, {0.6f, 0.45f, -1.25f},
       {-0.5646112853914149, -0.23975347708348355, -0.78976728637937}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(SameBits(FaceNormalOf(c.a, c.b, c.c), c.normal));
  }
}

// Corners A and B coincide, so one edge and with it the cross product are zero. SetLength() must
// refuse such a vector instead of dividing by its length.
TEST(FaceNormals, RepeatedCornerIsDegenerate) {
  SetMesh({{0, 0, 0}, {1, 0, 0}}, {{0, 0, 1}});
  EXPECT_EQ(GetLength(0), 0.0);
  EXPECT_FALSE(SetLength(0, 1.0));
  EXPECT_TRUE(SameBits(shared.faceVect[0], {0, 0, 0}));
}

// Writes the normal straight into the table, because no triangle of floats would give a length of
// exactly 1e-10 so simply. The next double below the limit must already be refused.
TEST(FaceNormals, LengthThresholdIsInclusive) {
  shared.faceVect[0] = {0, 0, 1e-10};
  EXPECT_EQ(GetLength(0), 1e-10);
  EXPECT_TRUE(SetLength(0, 1.0));
  EXPECT_EQ(shared.faceVect[0].Z, 1.0);
  shared.faceVect[0] = {0, 0, std::nextafter(1e-10, 0.0)};
  EXPECT_FALSE(SetLength(0, 1.0));
}

// A NaN sum of squares fails a `> 0` test, so the length reads as 0.0 and no scaling follows. The
// NaN itself stays in the normal and carries on into the vertex normals.
TEST(FaceNormals, NotANumberStaysUnscaled) {
  Vector n = FaceNormalOf({0, 0, 0}, {float(kNaN), 0, 0}, {0, 1, 0});
  EXPECT_EQ(GetLength(0), 0.0);
  EXPECT_FALSE(SetLength(0, 1.0));
  EXPECT_TRUE(std::isnan(n.Z));
  EXPECT_TRUE(std::isnan(shared.vertexVect[0].Z));
}

TEST(VertexNormals, MeansOfTheGatheredNormals) {
  const std::vector<Point3D> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  SetMesh(points, {{0, 1, 2}, {0, 2, 3}});
  EXPECT_TRUE(SameBits(shared.faceVect[0], {0, 0, 1}));
  EXPECT_TRUE(SameBits(shared.faceVect[1], {1, 0, 0}));
  // Both faces name vertex 0, giving ((0, 0, 1) + (1, 0, 0)) / 2; the mean is not brought back to
  // unit length.
  EXPECT_TRUE(SameBits(shared.vertexVect[0], {0.5, 0, 0.5}));
  EXPECT_TRUE(SameBits(shared.vertexVect[1], {0, 0, 1}));
  EXPECT_TRUE(SameBits(shared.vertexVect[2], {0.5, 0, 0.5}));
  EXPECT_TRUE(SameBits(shared.vertexVect[3], {1, 0, 0}));

  // A degenerate third face counts once per corner that names the vertex.
  SetMesh(points, {{0, 1, 2}, {0, 2, 3}, {0, 0, 1}});
  // Vertex 0 now has four corners, two of them in the degenerate face, so the sum (1, 0, 1) is
  // divided by 4.
  EXPECT_TRUE(SameBits(shared.vertexVect[0], {0.25, 0, 0.25}));
  EXPECT_TRUE(SameBits(shared.vertexVect[1], {0, 0, 0.5}));
}

// The face normal's X is -0.0, and +0.0 + -0.0 is +0.0. A sum that began with the first normal
// itself would keep the minus sign.
TEST(VertexNormals, SumStartsFromPositiveZero) {
  SetMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, -1}}, {{0, 1, 2}});
  for (uint32_t v = 0; v < 3; ++v) EXPECT_TRUE(SameBits(shared.vertexVect[v], {0.0, 0.7071067811865475, 0.7071067811865475}));
}

// A mean over no corners would be 0 / 0, a NaN. The second mesh reuses vertices 0 and 1, whose
// normals were nonzero a moment before, so a stale entry would show.
TEST(VertexNormals, UnnamedVertexGetsPositiveZero) {
  SetMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {{0, 1, 2}});
  EXPECT_TRUE(SameBits(shared.vertexVect[3], {0, 0, 0}));
  SetMesh({{0, 0, 0}, {1, 0, 0}}, {});
  EXPECT_TRUE(SameBits(shared.vertexVect[0], {0, 0, 0}));
  EXPECT_TRUE(SameBits(shared.vertexVect[1], {0, 0, 0}));
}

// The literal loops: every face's normal into a table of its own, then every
// vertex scans every face, corner A before B before C, and sums from +0.0.
// The scattering must match it bit for bit.
std::vector<Vector> ReferenceVertexNormals() {
  // Reads the mesh from `shared`, so SetMesh() has to come first.
  std::vector<Vector> faceVect(shared.faceCount);
  for (uint32_t f = 0; f < shared.faceCount; ++f) {
    const Point3D& a = shared.vertex[shared.face[f].A];
    const Point3D& b = shared.vertex[shared.face[f].B];
    const Point3D& c = shared.vertex[shared.face[f].C];
    // The coordinates are widened before subtracting, since a float difference could already be
    // rounded.
    const Vector tempVect1{double(b.X) - double(a.X), double(b.Y) - double(a.Y), double(b.Z) - double(a.Z)};
    const Vector tempVect2{double(c.X) - double(a.X), double(c.Y) - double(a.Y), double(c.Z) - double(a.Z)};
    Vector& n = faceVect[f];
    n.X = tempVect1.Y * tempVect2.Z - tempVect1.Z * tempVect2.Y;
    n.Y = tempVect1.Z * tempVect2.X - tempVect1.X * tempVect2.Z;
    n.Z = tempVect1.X * tempVect2.Y - tempVect1.Y * tempVect2.X;
    // X and Y are added before Z; another grouping could round differently and break the bitwise
    // match.
    double dsq = n.X * n.X + n.Y * n.Y;
    dsq = dsq + n.Z * n.Z;
    const double oldLength = dsq > 0 ? std::sqrt(dsq) : 0.0;
    if (oldLength >= 1e-10) {
      const double scale = 1.0 / oldLength;
      n = {n.X * scale, n.Y * scale, n.Z * scale};
    }
  }
  std::vector<Vector> out(shared.vertexCount);
  for (uint32_t v = 0; v < shared.vertexCount; ++v) {
    std::vector<Vector> mixFace;
    for (uint32_t f = 0; f < shared.faceCount; ++f) {
      // Three separate tests, not an else chain: a face that repeats a vertex is gathered once for
      // each such corner.
      if (shared.face[f].A == v) mixFace.push_back(faceVect[f]);
      if (shared.face[f].B == v) mixFace.push_back(faceVect[f]);
      if (shared.face[f].C == v) mixFace.push_back(faceVect[f]);
    }
    if (mixFace.empty()) {
      out[v] = {0, 0, 0};
      continue;
    }
    Vector tempVect{+0.0, +0.0, +0.0};
    for (const Vector& n : mixFace) {
      tempVect.X = tempVect.X + n.X;
      tempVect.Y = tempVect.Y + n.Y;
      tempVect.Z = tempVect.Z + n.Z;
    }
    double refs = double(mixFace.size());
    out[v] = {tempVect.X / refs, tempVect.Y / refs, tempVect.Z / refs};
  }
  return out;
}

// The seed is fixed, so a failing round can be repeated. Face counts start at 0, which covers
// meshes whose vertices no face names.
TEST(VertexNormals, ScatteringMatchesTheLiteralLoopsBitForBit) {
  std::mt19937 rng(20261222);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    const auto n = uint32_t(1 + rng() % 300);
    const auto f = uint32_t(rng() % 900);
    std::vector<Point3D> points(n);
    for (auto& p : points) {
      auto coordinate = [&]() -> float {
        switch (rng() % 8) {
          case 0: return -0.0f;
          case 1: return float(rng() % 3);                       // duplicates, collinear faces
          case 2: return std::ldexp(float(rng() % 5), -20);      // tiny faces
          default: return std::uniform_real_distribution<float>(-100, 100)(rng);
        }
      };
      p = {coordinate(), coordinate(), coordinate()};
    }
    std::vector<Triangle> faces(f);
    // A few hub vertices, so some vertices gather hundreds of corners, and
    // repeated corners within a face.
    for (auto& t : faces) {
      auto pick = [&]() { return rng() % 4 == 0 ? rng() % 3 : rng() % n; };
      t = {uint32_t(pick()), uint32_t(pick()), uint32_t(pick())};
    }
    SetMesh(points, faces);
    // Taken after SetMesh(), from the same tables, but with face normals computed anew, so an
    // error in either step shows up.
    const std::vector<Vector> want = ReferenceVertexNormals();
    for (uint32_t v = 0; v < n; ++v) ASSERT_TRUE(SameBits(shared.vertexVect[v], want[v])) << "vertex " << v;
  }
}

TEST(VertexNormals, LargestMeshStaysInsideTheTables) {
  shared.vertexCount = 65535;
  shared.faceCount = 65535;
  for (uint32_t i = 0; i < 65535; ++i) {
    shared.vertex[i] = {float(i % 256), float(i / 256), float(i % 7)};
    // Vertex 65534 is corner C of all 65535 faces, B of face 65533 and A of face 65534: 65537
    // corners. A 16-bit counter would wrap to 1.
    shared.face[i] = {i, (i + 1) % 65535, 65534};  // vertex 65534 is in every face
  }
  ComputeFaceNormals();
  ComputeVertexNormals();
  // Each vertex's normal is the mean of its corners' face normals, summed in
  // face order; vertex 65534 has 65537 corners, more than 16 bits count.
  std::vector<Vector> sums(65535, Vector{0, 0, 0});
  std::vector<uint32_t> corners(65535, 0);
  for (uint32_t f = 0; f < 65535; ++f) {
    for (const uint32_t v : {shared.face[f].A, shared.face[f].B, shared.face[f].C}) {
      // Uses the computed face normals as they are, so this test checks only the averaging.
      sums[v] = {sums[v].X + shared.faceVect[f].X, sums[v].Y + shared.faceVect[f].Y, sums[v].Z + shared.faceVect[f].Z};
      ++corners[v];
    }
  }
  ASSERT_EQ(corners[65534], 65537u);
  int wrong = 0;
  // Stops after five wrong vertices to keep the output of a broadly failing run short.
  for (uint32_t v = 0; v < 65535 && wrong < 5; ++v) {
    const double n = corners[v];
    const Vector mean = {sums[v].X / n, sums[v].Y / n, sums[v].Z / n};
    const auto same = SameBits(shared.vertexVect[v], mean);
    if (!same) {
      ADD_FAILURE() << "vertex " << v << ": " << same.message();
      ++wrong;
    }
  }
  // Fails for zero and for NaN alike, so the hub's match above cannot rest on an empty sum.
  EXPECT_GT(std::abs(shared.vertexVect[65534].Z), 0.0);
}

}  // namespace
}  // namespace meshvane
