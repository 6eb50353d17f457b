// The mesh being converted and its normals. Fixed tables of 65536 entries,
// one more than any 16-bit count or corner index can name, so no input can
// reach outside them. Corners at or beyond `vertexCount` are refused before
// this code runs; if one got here it would still stay inside the tables and
// add to no vertex normal.
#pragma once

#include <cstdint>

namespace meshvane {

struct Point3D {
  float X, Y, Z;
};

struct Triangle {
  uint32_t A, B, C;
};

struct Vector {
  double X, Y, Z;
};

inline constexpr uint32_t kMaxVertices = 65536;
inline constexpr uint32_t kMaxFaces = 65536;

extern Point3D vertex[kMaxVertices];
extern Triangle face[kMaxFaces];
extern Vector faceVect[kMaxFaces];      // unit face normals
extern Vector vertexVect[kMaxVertices];  // mean of the normals of each vertex's corners
extern uint32_t vertexCount;
extern uint32_t faceCount;

// Euclidean length of face normal `f`, 0.0 when the squared length is not
// positive (a NaN among them).
double GetLength(uint32_t f);

// Rescales face normal `f` to `newLength`, multiplying each component by
// newLength / length. Leaves it unchanged and returns false when the length is
// below 1e-10.
bool SetLength(uint32_t f, double newLength);

// faceVect[0, faceCount) = unit (B - A) x (C - A), in double precision; a
// degenerate face keeps its unscaled cross product.
void ComputeFaceNormals();

// vertexVect[0, vertexCount) = mean of the face normals of every corner that
// names the vertex, summed from +0.0 in ascending face order, corner A before
// B before C. A vertex that no corner names gets (+0, +0, +0). Linear in the
// mesh size.
void ComputeVertexNormals();

}  // namespace meshvane
