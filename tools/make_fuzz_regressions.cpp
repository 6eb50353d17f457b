// Writes the inputs kept in fuzz/regressions, minimised: the shapes of data
// that once gave the viewer a data file it refused, and numbers that are not
// finite.
//   make_fuzz_regressions DIR   (writes DIR/NAME.3ds for each)
#include <fstream>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "tools/chunk_builder.h"

namespace {

using namespace tds;

const std::vector<Vertex> kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
const std::vector<Face> kOneFace = {{0, 1, 2}};

// One Tri-Mesh object holding exactly `parts`.
template <class... Parts>
Bytes MeshOf(const Parts&... parts) {
  return File(Chunk(kNamedObject, Name("R"), Chunk(kTriMesh, parts...)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_fuzz_regressions DIR\n";
    return 1;
  }
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const std::pair<const char*, Bytes> inputs[] = {
      // Shapes of data the viewer refused.
      {"vertices-without-faces", MeshOf(VertexArray(kTriangle))},
      {"two-face-arrays-after-one-vertex-array",
       MeshOf(VertexArray(kTriangle), FaceArray(kOneFace), FaceArray({{2, 1, 0}, {0, 2, 1}}))},
      {"face-array-first", MeshOf(FaceArray(kOneFace), VertexArray(kTriangle))},
      {"face-array-alone", MeshOf(FaceArray(kOneFace))},
      // Numbers that are not finite, in positions and so in normals.
      {"nan-corner", MeshOf(VertexArray({{0, 0, 0}, {kNaN, 0, 0}, {0, 1, 0}}), FaceArray(kOneFace))},
      {"negative-nan-corner", MeshOf(VertexArray({{0, 0, 0}, {1, 0, 0}, {0, -kNaN, 0}}), FaceArray(kOneFace))},
      {"infinite-corners",
       MeshOf(VertexArray({{kInf, 0, 0}, {0, -kInf, 0}, {0, 0, kInf}, {1, 1, 1}}), FaceArray({{0, 1, 2}, {1, 2, 3}}))},
  };
  for (const auto& [name, bytes] : inputs) {
    const std::string path = std::string(argv[1]) + "/" + name + ".3ds";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
      std::cerr << "make_fuzz_regressions: cannot write " << path << "\n";
      return 1;
    }
  }
  return 0;
}
