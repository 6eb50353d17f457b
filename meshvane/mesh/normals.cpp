#include "meshvane/mesh/normals.h"

#include <cstddef>
#include <initializer_list>

#include "meshvane/mesh/square_root.h"

namespace meshvane {
namespace {

inline void AddTo(Vector& sum, const Vector& normal) {
  sum.X = sum.X + normal.X;
  sum.Y = sum.Y + normal.Y;
  sum.Z = sum.Z + normal.Z;
}

// Every range of vertices reads all the faces: past a few ranges the
// reading costs more than the ranges save.
constexpr size_t kMostVertexRanges = 4;

inline double LengthOf(const Vector& normal) {
  double squared = normal.X * normal.X + normal.Y * normal.Y;
  squared = squared + normal.Z * normal.Z;
  if (squared > 0) return SquareRoot(squared);
  return 0.0;
}

// Multiplying by the factor, not dividing by the length: the two differ in
// the last bit, and the factor is what the data file has always held.
inline bool ScaleTo(Vector& normal, double newLength) {
  const double length = LengthOf(normal);
  if (length < 1e-10) return false;
  const double scale = newLength / length;
  normal.X = normal.X * scale;
  normal.Y = normal.Y * scale;
  normal.Z = normal.Z * scale;
  return true;
}

}  // namespace

double GetLength(uint32_t f) { return LengthOf(shared.faceVect[f]); }

bool SetLength(uint32_t f, double newLength) { return ScaleTo(shared.faceVect[f], newLength); }

namespace {

void FaceNormalsOf(uint32_t first, uint32_t end) {
  for (uint32_t f = first; f < end; ++f) {
    const Triangle& face = shared.face[f];
    const Point3D& a = shared.vertex[face.A];
    const Point3D& b = shared.vertex[face.B];
    const Point3D& c = shared.vertex[face.C];
    // Widen before subtracting: the edges are exact differences of floats.
    const Vector edgeAB{double(b.X) - double(a.X), double(b.Y) - double(a.Y), double(b.Z) - double(a.Z)};
    const Vector edgeAC{double(c.X) - double(a.X), double(c.Y) - double(a.Y), double(c.Z) - double(a.Z)};
    // Scaled before it is stored, not read back through SetLength().
    Vector normal{edgeAB.Y * edgeAC.Z - edgeAB.Z * edgeAC.Y, edgeAB.Z * edgeAC.X - edgeAB.X * edgeAC.Z,
                  edgeAB.X * edgeAC.Y - edgeAB.Y * edgeAC.X};
    (void)ScaleTo(normal, 1.0);  // a degenerate face keeps its cross product
    shared.faceVect[f] = normal;
  }
}

// Scattering in face order adds to each vertex exactly the normals that
// gathering would, in the same order (ascending face, then A, B, C, from
// +0.0), so the sums and means are the same to the last bit. A range of
// vertices takes from every face only its own corners, in that same order,
// so ranges may be summed at once; the whole range needs no check.
template <bool kWhole>
void VertexNormalsOf(uint32_t first, uint32_t end) {
  const uint32_t faces = shared.faceCount;
  Vector* const sums = shared.vertexVect;
  uint32_t* const corners = shared.cornerCounts;  // the divisor of each vertex's mean
  for (uint32_t v = first; v < end; ++v) {
    sums[v] = Vector{0.0, 0.0, 0.0};  // +0.0, so a lone -0.0 normal gives +0.0
    corners[v] = 0;
  }
  const uint32_t span = end - first;
  for (uint32_t f = 0; f < faces; ++f) {
    const Triangle& face = shared.face[f];
    for (const uint32_t corner : {face.A, face.B, face.C}) {
      if (!kWhole && corner - first >= span) continue;
      AddTo(sums[corner], shared.faceVect[f]);
      ++corners[corner];
    }
  }
  for (uint32_t v = first; v < end; ++v) {
    if (corners[v] == 0) continue;  // stays (+0, +0, +0)
    const double divisor = static_cast<double>(corners[v]);
    sums[v] = Vector{sums[v].X / divisor, sums[v].Y / divisor, sums[v].Z / divisor};
  }
}

// Below these many faces a mesh's normals are computed in one run: a round
// of jobs costs more than it saves. Converted in memory on three cores, a
// mesh of 4096 faces took 0.178 ms either way, one of 8192 0.337 ms against
// 0.354 in one run, one of 16384 0.614 ms against 0.725.
constexpr uint32_t kFacesInRangesFrom = 4096;

// The ranges of [0, count) that `runner` works on at once, `parts` of them;
// 1 when the mesh is too small to split or the runner runs one job at a time.
uint32_t PartsFor(const TaskRunner* runner, uint32_t count, size_t most) {
  if (runner == nullptr || shared.faceCount < kFacesInRangesFrom) return 1;
  size_t parts = runner->Width() < most ? runner->Width() : most;
  if (parts > count) parts = count;
  return parts < 1 ? 1 : static_cast<uint32_t>(parts);
}

struct Ranges {
  uint32_t count;
  uint32_t parts;
  void (*of)(uint32_t first, uint32_t end);
};

void RunRange(void* context, size_t k) {
  const Ranges& ranges = *static_cast<const Ranges*>(context);
  const uint64_t first = uint64_t{ranges.count} * k / ranges.parts;
  const uint64_t end = uint64_t{ranges.count} * (k + 1) / ranges.parts;
  ranges.of(static_cast<uint32_t>(first), static_cast<uint32_t>(end));
}

}  // namespace

void ComputeFaceNormals(TaskRunner* runner) {
  const uint32_t faces = shared.faceCount;
  // Each face on its own: as many ranges as jobs run at once.
  const uint32_t parts = PartsFor(runner, faces, SIZE_MAX);
  if (parts == 1) return FaceNormalsOf(0, faces);
  Ranges ranges{faces, parts, FaceNormalsOf};
  runner->Run(parts, RunRange, &ranges);
}

void ComputeVertexNormals(TaskRunner* runner) {
  const uint32_t vertices = shared.vertexCount;
  // Every range reads all the faces, so more ranges than a few only add
  // reading.
  const uint32_t parts = PartsFor(runner, vertices, kMostVertexRanges);
  if (parts == 1) return VertexNormalsOf<true>(0, vertices);
  Ranges ranges{vertices, parts, VertexNormalsOf<false>};
  runner->Run(parts, RunRange, &ranges);
}

}  // namespace meshvane
