// Small 3DS inputs shared by the tests, the fuzz seeds and the benchmarks.
#pragma once

#include <string>
#include <vector>

#include "tools/chunk_builder.h"

namespace fixtures {

inline std::vector<tds::Vertex> BoxVertices() {
  return {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
}

inline std::vector<tds::Face> BoxFaces() {
  return {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
          {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
}

// 360 bytes: a Box of 8 vertices and 12 faces, with a 54-byte chunk after the
// Face Array and a 40-byte chunk after the editor chunk, neither of which the
// converter reads.
inline tds::Bytes WorkedExample() {
  using namespace tds;
  Bytes localAxes = Chunk(kLocalAxes, Bytes(48, 0));  // 54 bytes
  Bytes keyframer = Chunk(kKeyframer, Bytes(34, 0));  // 40 bytes
  return Chunk(kMain, Chunk(kVersion, U32(3)),
               Chunk(kEditor, Chunk(kMeshVersion, U32(3)), Chunk(kMasterScale, F32(1.0f)),
                     Chunk(kNamedObject, Name("Box"),
                           Chunk(kTriMesh, VertexArray(BoxVertices()), FaceArray(BoxFaces()), localAxes))),
               keyframer);
}

inline std::vector<tds::Vertex> TriangleVertices() { return {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}; }
inline std::vector<tds::Face> TriangleFaces() { return {{0, 1, 2, 7}}; }

inline tds::Bytes OneTriangle() { return tds::File(tds::Object("Tri", TriangleVertices(), TriangleFaces())); }

// The data file of OneTriangle().
inline const std::string kOneTriangleData =
    "3\n"
    "0.000000 0.000000 0.000000 0.000000 0.000000 1.000000\n"
    "1.000000 0.000000 0.000000 0.000000 0.000000 1.000000\n"
    "0.000000 1.000000 0.000000 0.000000 0.000000 1.000000\n"
    "\n"
    "2\n"
    "2 1 0\n"
    "1 0 2\n";

inline std::string AsString(const tds::Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace fixtures
