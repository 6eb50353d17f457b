// The handlers of the two geometry chunks, which write the teapot data file
// through mesh/data_file.h. Each handler is entered right after its chunk header, consumes exactly
// its count and records (never the chunk's sub-chunks, which the walker meets
// next) and writes its report entry and data lines. A count whose records run
// past the end of the file, or a corner naming a vertex the mesh lacks,
// rejects the file instead: the handler then returns false with the warning
// written (Reject, report.h).
#pragma once

#include <cstdint>

namespace meshvane {

// Vertex Array (0x4110); `length`, from the chunk's header, is only reported.
[[nodiscard]] bool ReadVertexArray(uint32_t length);

// Face Array (0x4120), `length` as above: reads the faces, computes the
// normals and writes the mesh.
[[nodiscard]] bool ReadFaceArray(uint32_t length);

// Writes the vertex lines, the triangle count line and the triangle lines of
// the current mesh.
void WriteMesh();

}  // namespace meshvane
