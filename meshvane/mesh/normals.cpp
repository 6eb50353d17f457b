#include "meshvane/mesh/normals.h"

#include <cmath>
#include <initializer_list>

namespace meshvane {
namespace {

inline void AddTo(Vector& sum, const Vector& normal) {
  sum.X = sum.X + normal.X;
  sum.Y = sum.Y + normal.Y;
  sum.Z = sum.Z + normal.Z;
}

inline double LengthOf(const Vector& normal) {
  double squared = normal.X * normal.X + normal.Y * normal.Y;
  squared = squared + normal.Z * normal.Z;
  if (squared > 0) return std::sqrt(squared);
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

void ComputeFaceNormals() {
  const uint32_t faces = shared.faceCount;
  for (uint32_t f = 0; f < faces; ++f) {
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
// +0.0), so the sums and means are the same to the last bit.
void ComputeVertexNormals() {
  const uint32_t vertices = shared.vertexCount;
  const uint32_t faces = shared.faceCount;
  Vector* const sums = shared.vertexVect;
  uint32_t* const corners = shared.cornerCounts;  // the divisor of each vertex's mean
  for (uint32_t v = 0; v < vertices; ++v) {
    sums[v] = Vector{0.0, 0.0, 0.0};  // +0.0, so a lone -0.0 normal gives +0.0
    corners[v] = 0;
  }
  for (uint32_t f = 0; f < faces; ++f) {
    const Triangle& face = shared.face[f];
    const Vector& normal = shared.faceVect[f];
    for (const uint32_t corner : {face.A, face.B, face.C}) {
      AddTo(sums[corner], normal);
      ++corners[corner];
    }
  }
  for (uint32_t v = 0; v < vertices; ++v) {
    if (corners[v] == 0) continue;  // stays (+0, +0, +0)
    const double divisor = static_cast<double>(corners[v]);
    sums[v] = Vector{sums[v].X / divisor, sums[v].Y / divisor, sums[v].Z / divisor};
  }
}

}  // namespace meshvane
