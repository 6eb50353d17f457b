// Writes the test fixtures as the fuzzer's seed corpus.
//   make_fuzz_seeds DIR
#include <fstream>
#include <iostream>
#include <string>

#include "tests/support/fixtures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_fuzz_seeds DIR\n";
    return 1;
  }
  using namespace tds;
  const std::vector<Vertex> quad = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const std::pair<const char*, Bytes> seeds[] = {
      {"worked-example", fixtures::WorkedExample()},
      {"one-triangle", fixtures::OneTriangle()},
      {"two-objects", File(Object("T", fixtures::TriangleVertices(), fixtures::TriangleFaces()),
                           Object("Q", quad, {{0, 1, 2}, {0, 2, 3}}))},
      {"face-sub-chunk", File(Chunk(kNamedObject, Name("S"),
                                    Chunk(kTriMesh, VertexArray(quad),
                                          FaceArray({{0, 1, 2}}, Chunk(kSmoothGroup, U32(1))))))},
      {"old-version", Chunk(kMain, Chunk(kVersion, U32(2)))},
  };
  for (const auto& [name, bytes] : seeds) {
    std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) return 1;
  }
  return 0;
}
