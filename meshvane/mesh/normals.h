// The normals of the mesh being converted, over the tables of the shared
// state (conversion_state.h): `vertex`, `face`, `faceVect`, `vertexVect` and
// the counts. The tables hold 65536 entries, one more than any 16-bit count
// or corner index can name, so no input can reach outside them. Corners at
// or beyond `vertexCount` are refused before this code runs (mesh_chunks.h).
#pragma once

#include <cstdint>

#include "meshvane/state/conversion_state.h"
#include "seam/seam.h"

namespace meshvane {

// Euclidean length of face normal `f`, 0.0 when the squared length is not
// positive (a NaN among them).
double GetLength(uint32_t f);

// Rescales face normal `f` to `newLength`, multiplying each component by
// newLength / length. Leaves it unchanged and returns false when the length is
// below 1e-10.
bool SetLength(uint32_t f, double newLength);

// faceVect[0, faceCount) = unit (B - A) x (C - A), in double precision; a
// degenerate face keeps its unscaled cross product. A large mesh's faces go
// in ranges to `runner`, when it runs jobs at once.
void ComputeFaceNormals(TaskRunner* runner = nullptr);

// vertexVect[0, vertexCount) = mean of the face normals of every corner that
// names the vertex, summed from +0.0 in ascending face order, corner A before
// B before C. A vertex that no corner names gets (+0, +0, +0). One pass over
// the faces, each adding its normal to its corners' sums; for a large mesh
// and a runner that runs jobs at once, one such pass for each range of
// vertices, taking only the corners in its range.
void ComputeVertexNormals(TaskRunner* runner = nullptr);

}  // namespace meshvane
