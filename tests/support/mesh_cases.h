// Sequences of mesh chunks with the data file each must give, and broken
// meshes with the warning each must raise; run in memory and end to end.
#pragma once

#include <string>
#include <vector>

#include "tests/support/fixtures.h"

namespace mesh_cases {

using namespace tds;

// A Triangular Mesh holding `inner` in a valid file.
inline Bytes MeshFile(const Bytes& inner) { return File(Chunk(kNamedObject, Name("M"), Chunk(kTriMesh, inner))); }

// Pairs an input with the exact text it must turn into, so a change in number format, line order
// or blank lines shows up as a difference.
struct DataCase {
  const char* name;
  Bytes file;
  // Whole data file, line feeds included. A count line comes from a Vertex Array and the rest from
  // a Face Array, so "3\n" alone is a complete expectation.
  std::string data;
};

inline std::vector<DataCase> DataCases() {
  const auto tri = fixtures::TriangleVertices();
  // Counterclockwise seen from +Z and flat, so corners 0 and 2, which both faces share, still get
  // the normal 0 0 1.
  const std::vector<Vertex> quad = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const std::vector<Face> quadFaces = {{0, 1, 2}, {0, 2, 3}};
  // A face (a, b, c) becomes the lines "c b a" and "b a c": {0, 2, 3} gives "3 2 0" and "2 0 3".
  // Two faces therefore make the triangle count 4.
  const std::string quadData =
      "4\n"
      "0.000000 0.000000 0.000000 0.000000 0.000000 1.000000\n"
      "1.000000 0.000000 0.000000 0.000000 0.000000 1.000000\n"
      "1.000000 1.000000 0.000000 0.000000 0.000000 1.000000\n"
      "0.000000 1.000000 0.000000 0.000000 0.000000 1.000000\n"
      "\n4\n2 1 0\n1 0 2\n3 2 0\n2 0 3\n";
  // Expected texts are joined without separators because meshes simply follow one another. A
  // second Face Array under the same Vertex Array repeats the vertex lines but not the count line,
  // and its reversed face {0, 2, 1} turns the normals to -1. With no Vertex Array yet, the text
  // starts at the empty line.
  return {
      {"one triangle", fixtures::OneTriangle(), fixtures::kOneTriangleData},
      {"flags change nothing", File(Object("Tri", tri, {{0, 1, 2, 0xFFFF}})), fixtures::kOneTriangleData},
      {"two objects", File(Object("T", tri, fixtures::TriangleFaces()), Object("Q", quad, quadFaces)),
       fixtures::kOneTriangleData + quadData},
      {"empty mesh", MeshFile(Cat(VertexArray({}), FaceArray({}))), "0\n\n0\n"},
      {"vertices without faces",
       MeshFile(Cat(VertexArray({{1, 2, 3}, {4, 5, 6}}), FaceArray({}))),
       "2\n1.000000 2.000000 3.000000 0.000000 0.000000 0.000000\n"
       "4.000000 5.000000 6.000000 0.000000 0.000000 0.000000\n\n0\n"},
      {"vertex array with no face array", File(Chunk(kNamedObject, Name("A"), Chunk(kTriMesh, VertexArray(tri)))),
       "3\n"},
      {"vertex array with no face array, then an object",
       File(Chunk(kNamedObject, Name("A"), Chunk(kTriMesh, VertexArray(tri))), Object("B", tri, fixtures::TriangleFaces())),
       "3\n" + fixtures::kOneTriangleData},
      {"face array with a sub-chunk",
       MeshFile(Cat(VertexArray(tri), FaceArray(fixtures::TriangleFaces(), Chunk(kSmoothGroup, Bytes(14, 0xAB))))),
       fixtures::kOneTriangleData},
      // The walk goes on right after the records, whatever the lengths say:
      // a known chunk within a mesh chunk's length is met and handled.
      {"face array holding a mesh after its records",
       MeshFile(Cat(VertexArray(tri), FaceArray(fixtures::TriangleFaces(), VertexArray(quad), FaceArray(quadFaces)))),
       fixtures::kOneTriangleData + quadData},
      {"vertex array longer than its records", MeshFile(VertexArray(tri, FaceArray(fixtures::TriangleFaces()))),
       fixtures::kOneTriangleData},
      {"second face array writes the vertices again",
       MeshFile(Cat(VertexArray(tri), FaceArray(fixtures::TriangleFaces()), FaceArray({{0, 2, 1}}))),
       fixtures::kOneTriangleData +
           "0.000000 0.000000 0.000000 0.000000 0.000000 -1.000000\n"
           "1.000000 0.000000 0.000000 0.000000 0.000000 -1.000000\n"
           "0.000000 1.000000 0.000000 0.000000 0.000000 -1.000000\n"
           "\n2\n1 2 0\n2 0 1\n"},
      {"face array before any vertex array, without faces",
       MeshFile(Cat(FaceArray({}), VertexArray(tri), FaceArray(fixtures::TriangleFaces()))),
       "\n0\n" + fixtures::kOneTriangleData},
  };
}

struct RejectCase {
  const char* name;
  Bytes file;
  // Holds the offset and the numbers as well as the wording, so altering the bytes ahead of the
  // broken chunk in `file` means working the offset out again.
  std::string warning;
};

inline std::vector<RejectCase> RejectCases() {
  // As a Vertex Array this takes 6 header bytes, 2 for the count and 3 * 12 for the records, 44 in
  // all. A Face Array behind it thus starts at 56 + 44 = 100 inside MeshFile, or at 6 + 44 = 50
  // directly under the main chunk.
  const auto tri = fixtures::TriangleVertices();
  // Faces are numbered from 0, and with 3 vertices the highest valid corner is 2. The cut-off
  // cases spell out header and count by hand so that the count can promise more than follows:
  // 65535 vertices need 65535 * 12 = 786420 bytes, 2 faces need 2 * 8 = 16.
  return {
      {"corner equal to the vertex count", MeshFile(Cat(VertexArray(tri), FaceArray({{0, 1, 3}}))),
       "Face 0 of Face Array chunk 0x4120 at offset 100 names vertex 3, but the mesh has 3 vertices"},
      {"corner far beyond", MeshFile(Cat(VertexArray(tri), FaceArray({{0, 1, 2}, {65535, 1, 2}}))),
       "Face 1 of Face Array chunk 0x4120 at offset 100 names vertex 65535, but the mesh has 3 vertices"},
      {"faces before any vertex array", MeshFile(FaceArray({{0, 0, 0}})),
       "Face 0 of Face Array chunk 0x4120 at offset 56 names vertex 0, but the mesh has 0 vertices"},
      {"vertex count cut off", Chunk(kMain, Cat(U16(kVertexArray), U32(8), Bytes{1})),
       "The vertex count of chunk 0x4110 at offset 6 is cut off by the end of the file: it needs 2 bytes, 1 remain"},
      {"vertex records cut off", Chunk(kMain, Cat(U16(kVertexArray), U32(8), U16(65535), Bytes(30, 0))),
       "The vertex table of chunk 0x4110 at offset 6 is cut off by the end of the file: it needs 786420 bytes, 30 "
       "remain"},
      {"face records cut off", Chunk(kMain, Cat(VertexArray(tri), U16(kFaceArray), U32(16), U16(2), Bytes(9, 0))),
       "The face table of chunk 0x4120 at offset 50 is cut off by the end of the file: it needs 16 bytes, 9 remain"},
  };
}

}  // namespace mesh_cases
