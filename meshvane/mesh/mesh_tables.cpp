#include "meshvane/mesh/mesh_tables.h"

#include <cmath>
#include <initializer_list>

namespace meshvane {
namespace {

// The corners of each vertex, grouped by vertex in face order: after
// GroupCorners, vertex v's faces are cornerFace[cornerEnd[v - 1], cornerEnd[v])
// (from 0 for v = 0). A counting sort, so the order within a vertex is the
// order of the scan: ascending face, then A, B, C.
uint32_t cornerEnd[kMaxVertices];
uint32_t cornerFace[3 * kMaxFaces];

void GroupCorners() {
  const uint32_t vertices = shared.vertexCount;
  const uint32_t faces = shared.faceCount;
  for (uint32_t v = 0; v < vertices; ++v) cornerEnd[v] = 0;
  for (uint32_t f = 0; f < faces; ++f) {
    const Triangle& t = shared.face[f];
    for (uint32_t corner : {t.A, t.B, t.C}) {
      if (corner < vertices) ++cornerEnd[corner];
    }
  }
  // Exclusive prefix sums: cornerEnd[v] becomes the start of v's group...
  uint32_t start = 0;
  for (uint32_t v = 0; v < vertices; ++v) {
    uint32_t count = cornerEnd[v];
    cornerEnd[v] = start;
    start += count;
  }
  // ...and filling advances it to the group's end.
  for (uint32_t f = 0; f < faces; ++f) {
    const Triangle& t = shared.face[f];
    for (uint32_t corner : {t.A, t.B, t.C}) {
      if (corner < vertices) cornerFace[cornerEnd[corner]++] = f;
    }
  }
}

}  // namespace

double GetLength(uint32_t f) {
  const Vector& normal = shared.faceVect[f];
  double squared = normal.X * normal.X + normal.Y * normal.Y;
  squared = squared + normal.Z * normal.Z;
  if (squared > 0) return std::sqrt(squared);
  return 0.0;
}

bool SetLength(uint32_t f, double newLength) {
  const double length = GetLength(f);
  if (length < 1e-10) return false;
  // Multiplying by the factor, not dividing by the length: the two differ in
  // the last bit, and the factor is what the data file has always held.
  const double scale = newLength / length;
  Vector& normal = shared.faceVect[f];
  normal.X = normal.X * scale;
  normal.Y = normal.Y * scale;
  normal.Z = normal.Z * scale;
  return true;
}

void ComputeFaceNormals() {
  const Point3D* const positions = shared.vertex;
  const uint32_t faces = shared.faceCount;
  for (uint32_t f = 0; f < faces; ++f) {
    const Triangle& t = shared.face[f];
    const Point3D& a = positions[t.A];
    const Point3D& b = positions[t.B];
    const Point3D& c = positions[t.C];
    // Widen before subtracting: the edges are exact differences of floats.
    const Vector edgeAB{double(b.X) - double(a.X), double(b.Y) - double(a.Y), double(b.Z) - double(a.Z)};
    const Vector edgeAC{double(c.X) - double(a.X), double(c.Y) - double(a.Y), double(c.Z) - double(a.Z)};
    Vector& normal = shared.faceVect[f];
    normal.X = edgeAB.Y * edgeAC.Z - edgeAB.Z * edgeAC.Y;
    normal.Y = edgeAB.Z * edgeAC.X - edgeAB.X * edgeAC.Z;
    normal.Z = edgeAB.X * edgeAC.Y - edgeAB.Y * edgeAC.X;
    (void)SetLength(f, 1.0);  // a degenerate face keeps its cross product
  }
}

void ComputeVertexNormals() {
  GroupCorners();
  const Vector* const faceNormals = shared.faceVect;
  const uint32_t vertices = shared.vertexCount;
  uint32_t begin = 0;
  for (uint32_t v = 0; v < vertices; ++v) {
    const uint32_t end = cornerEnd[v];
    const uint32_t gathered = end - begin;
    if (gathered == 0) {
      shared.vertexVect[v] = Vector{0.0, 0.0, 0.0};
      continue;
    }
    Vector sum{0.0, 0.0, 0.0};  // +0.0, so a lone -0.0 normal gives +0.0
    for (uint32_t k = begin; k < end; ++k) {
      const Vector& normal = faceNormals[cornerFace[k]];
      sum.X = sum.X + normal.X;
      sum.Y = sum.Y + normal.Y;
      sum.Z = sum.Z + normal.Z;
    }
    const double divisor = static_cast<double>(gathered);
    shared.vertexVect[v] = Vector{sum.X / divisor, sum.Y / divisor, sum.Z / divisor};
    begin = end;
  }
}

}  // namespace meshvane
