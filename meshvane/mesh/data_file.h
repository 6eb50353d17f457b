// The teapot data file's text, all of it: the vertex count line, the vertex
// lines (position and normal, "%f" each), the triangle count line and the
// triangle lines with their corner orders, written through a TextOutput.
// Numbers come out exactly as printf's "%d" and "%f" would (io/number_format.h).
#pragma once

#include <cstdint>

#include "meshvane/io/text_output.h"
#include "meshvane/state/conversion_state.h"
#include "seam/seam.h"

namespace meshvane {

// "%d\n" of the vertex count.
void PutVertexCountLine(TextOutput& out, uint32_t vertices);

// One line for each of `count` vertices: X, Y, Z of its position (widened to
// double) and of its normal, "%f" each, separated by spaces. A large mesh's
// lines are formatted in pieces on `runner`, when it runs jobs at once
// (io/line_pieces.h): the text is the same.
void PutVertexLines(TextOutput& out, const Point3D* positions, const Vector* normals, uint32_t count,
                    TaskRunner* runner = nullptr);

// "\n%d\n" of twice the face count: an empty line, then the number of
// triangle lines.
void PutTriangleCountLine(TextOutput& out, uint32_t faces);

// The two lines of each of `count` faces, "%d %d %d\n" of C, B, A and then of
// B, A, C: the same winding, the second line one corner later. Every corner
// is below kMaxVertices, as 16-bit fields give them. In pieces on `runner`,
// as the vertex lines.
void PutTriangleLines(TextOutput& out, const Triangle* faces, uint32_t count, TaskRunner* runner = nullptr);

}  // namespace meshvane
