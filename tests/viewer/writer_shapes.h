// Inputs whose mesh chunks come in every order the converter writes out:
// each gives a data file of a shape other than one block per object, and
// the viewer must read each of them.
#pragma once

#include <vector>

#include "tests/support/fixtures.h"
#include "tools/chunk_builder.h"

namespace viewer_tests {

struct WriterShape {
  const char* name;
  tds::Bytes file;
  size_t vertices;   // the model's, as the data file holds them
  size_t triangles;  // drawn
  size_t blocks;     // triangle parts
};

// A named object whose Triangular Mesh holds exactly `chunks`.
template <class... Chunks>
tds::Bytes MeshOf(const char* name, const Chunks&... chunks) {
  return tds::Chunk(tds::kNamedObject, tds::Name(name), tds::Chunk(tds::kTriMesh, chunks...));
}

inline std::vector<WriterShape> WriterShapes() {
  const std::vector<tds::Vertex> quad = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
  const tds::Bytes triangle = tds::Object("T", fixtures::TriangleVertices(), fixtures::TriangleFaces());
  return {
      {"a vertex part with no triangle part, then a whole block",
       tds::File(MeshOf("V", tds::VertexArray(quad)), triangle), 3, 1, 1},
      {"only a vertex part", tds::File(MeshOf("V", tds::VertexArray(quad))), 0, 0, 0},
      {"two triangle parts after one vertex part",
       tds::File(MeshOf("Q", tds::VertexArray(quad), tds::FaceArray({{0, 1, 2}}), tds::FaceArray({{0, 2, 3}}))), 8,
       2, 2},
      {"an empty triangle part first",
       tds::File(MeshOf("F", tds::FaceArray({}), tds::VertexArray(fixtures::TriangleVertices()),
                        tds::FaceArray(fixtures::TriangleFaces()))),
       3, 1, 2},
      {"only an empty triangle part", tds::File(MeshOf("F", tds::FaceArray({}))), 0, 0, 1},
      {"an empty mesh, then a whole block", tds::File(tds::Object("E", {}, {}), triangle), 3, 1, 2},
      {"an empty triangle part twice after an empty vertex part",
       tds::File(MeshOf("E", tds::VertexArray({}), tds::FaceArray({}), tds::FaceArray({}))), 0, 0, 2},
      {"vertices with an empty triangle part, then a whole block", tds::File(tds::Object("N", quad, {}), triangle),
       7, 1, 2},
  };
}

}  // namespace viewer_tests
