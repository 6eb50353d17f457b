#include "meshvane/mesh/mesh_tables.h"

#include <cmath>
#include <initializer_list>

namespace meshvane {

Point3D vertex[kMaxVertices];
Triangle face[kMaxFaces];
Vector faceVect[kMaxFaces];
Vector vertexVect[kMaxVertices];
uint32_t vertexCount = 0;
uint32_t faceCount = 0;

namespace {

// The corners of each vertex, grouped by vertex in face order: after
// GroupCorners, vertex v's faces are cornerFace[cornerEnd[v - 1], cornerEnd[v])
// (from 0 for v = 0). A counting sort, so the order within a vertex is the
// order of the scan: ascending face, then A, B, C.
uint32_t cornerEnd[kMaxVertices];
uint32_t cornerFace[3 * kMaxFaces];

void GroupCorners() {
  for (uint32_t v = 0; v < vertexCount; ++v) cornerEnd[v] = 0;
  for (uint32_t f = 0; f < faceCount; ++f) {
    for (uint32_t corner : {face[f].A, face[f].B, face[f].C}) {
      if (corner < vertexCount) ++cornerEnd[corner];
    }
  }
  // Exclusive prefix sums: cornerEnd[v] becomes the start of v's group...
  uint32_t start = 0;
  for (uint32_t v = 0; v < vertexCount; ++v) {
    uint32_t count = cornerEnd[v];
    cornerEnd[v] = start;
    start += count;
  }
  // ...and filling advances it to the group's end.
  for (uint32_t f = 0; f < faceCount; ++f) {
    for (uint32_t corner : {face[f].A, face[f].B, face[f].C}) {
      if (corner < vertexCount) cornerFace[cornerEnd[corner]++] = f;
    }
  }
}

}  // namespace

double GetLength(uint32_t f) {
  const Vector& n = faceVect[f];
  double dsq = n.X * n.X + n.Y * n.Y;
  dsq = dsq + n.Z * n.Z;
  if (dsq > 0) return std::sqrt(dsq);
  return 0.0;
}

bool SetLength(uint32_t f, double newLength) {
  double oldLength = GetLength(f);
  if (oldLength < 1e-10) return false;
  // Multiplying by the factor, not dividing by the length: the two differ in
  // the last bit, and the factor is what the data file has always held.
  double scale = newLength / oldLength;
  faceVect[f].X = faceVect[f].X * scale;
  faceVect[f].Y = faceVect[f].Y * scale;
  faceVect[f].Z = faceVect[f].Z * scale;
  return true;
}

void ComputeFaceNormals() {
  for (uint32_t f = 0; f < faceCount; ++f) {
    const Point3D& a = vertex[face[f].A];
    const Point3D& b = vertex[face[f].B];
    const Point3D& c = vertex[face[f].C];
    // Widen before subtracting: the edges are exact differences of floats.
    const Vector tempVect1{double(b.X) - double(a.X), double(b.Y) - double(a.Y), double(b.Z) - double(a.Z)};
    const Vector tempVect2{double(c.X) - double(a.X), double(c.Y) - double(a.Y), double(c.Z) - double(a.Z)};
    faceVect[f].X = tempVect1.Y * tempVect2.Z - tempVect1.Z * tempVect2.Y;
    faceVect[f].Y = tempVect1.Z * tempVect2.X - tempVect1.X * tempVect2.Z;
    faceVect[f].Z = tempVect1.X * tempVect2.Y - tempVect1.Y * tempVect2.X;
    (void)SetLength(f, 1.0);  // a degenerate face keeps its cross product
  }
}

void ComputeVertexNormals() {
  GroupCorners();
  uint32_t begin = 0;
  for (uint32_t v = 0; v < vertexCount; ++v) {
    const uint32_t end = cornerEnd[v];
    const uint32_t refs = end - begin;
    if (refs == 0) {
      vertexVect[v] = Vector{0.0, 0.0, 0.0};
      continue;
    }
    Vector tempVect{0.0, 0.0, 0.0};  // +0.0, so a lone -0.0 normal gives +0.0
    for (uint32_t k = begin; k < end; ++k) {
      const Vector& n = faceVect[cornerFace[k]];
      tempVect.X = tempVect.X + n.X;
      tempVect.Y = tempVect.Y + n.Y;
      tempVect.Z = tempVect.Z + n.Z;
    }
    const double divisor = static_cast<double>(refs);
    vertexVect[v] = Vector{tempVect.X / divisor, tempVect.Y / divisor, tempVect.Z / divisor};
    begin = end;
  }
}

}  // namespace meshvane
