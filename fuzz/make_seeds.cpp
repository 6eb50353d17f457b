// Writes the test fixtures as the fuzzer's seed corpus, with meshes at and
// near the 16-bit limits for the large-input runs (-max_len of 2 MB).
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
  // A grid of `vertices` points and `faces` triangles over it, every corner
  // inside the mesh.
  auto limitMesh = [](uint32_t vertices, uint32_t faces) {
    std::vector<Vertex> points;
    for (uint32_t i = 0; i < vertices; ++i) points.push_back({float(i % 256), float(i / 256), float(i % 7) * 0.5f});
    std::vector<Face> triangles;
    for (uint32_t f = 0; f < faces; ++f) {
      const auto corner = [&](uint32_t k) { return uint16_t((f + k * 257) % vertices); };
      triangles.push_back({corner(0), corner(1), corner(2), 7});
    }
    return File(Object("Limit", points, triangles));
  };
  const std::pair<const char*, Bytes> seeds[] = {
      {"limits", limitMesh(65535, 65535)},
      {"near-limits", limitMesh(65534, 32768)},
      {"worked-example", fixtures::WorkedExample()},
      {"one-triangle", fixtures::OneTriangle()},
      {"two-objects", File(Object("T", fixtures::TriangleVertices(), fixtures::TriangleFaces()),
                           Object("Q", quad, {{0, 1, 2}, {0, 2, 3}}))},
      {"face-sub-chunk", File(Chunk(kNamedObject, Name("S"),
                                    Chunk(kTriMesh, VertexArray(quad),
                                          FaceArray({{0, 1, 2}}, Chunk(kSmoothGroup, U32(1))))))},
      {"old-version", Chunk(kMain, Chunk(kVersion, U32(2)))},
      // Every other chunk shape the walker knows, each at its usual place.
      {"editor-alone", File()},
      {"named-object-alone", File(Chunk(kNamedObject, Name("Empty")))},
      {"vertices-alone", File(Chunk(kNamedObject, Name("V"), Chunk(kTriMesh, VertexArray(quad))))},
      {"local-axes", File(Chunk(kNamedObject, Name("A"),
                                Chunk(kTriMesh, VertexArray(quad), Chunk(kLocalAxes, U32(0), U32(0), U32(0)),
                                      FaceArray({{0, 1, 2}, {0, 2, 3}}))))},
      {"keyframer", Chunk(kMain, Chunk(kVersion, U32(3)), Chunk(kKeyframer, U16(5)))},
  };
  // Small grids of `columns` x `rows` points in two triangles a cell, as
  // plates and terrain patches are made: vertex and face counts from 4 and
  // 2 up, each a count's one change away from its neighbours.
  auto grid = [](uint16_t columns, uint16_t rows) {
    std::vector<Vertex> points;
    for (uint16_t y = 0; y < rows; ++y)
      for (uint16_t x = 0; x < columns; ++x) points.push_back({float(x), float(y), float((x * y) % 3) * 0.25f});
    std::vector<Face> triangles;
    for (uint16_t y = 0; y + 1 < rows; ++y)
      for (uint16_t x = 0; x + 1 < columns; ++x) {
        const auto at = [&](uint16_t dx, uint16_t dy) { return uint16_t((y + dy) * columns + x + dx); };
        triangles.push_back({at(0, 0), at(1, 0), at(1, 1), 7});
        triangles.push_back({at(0, 0), at(1, 1), at(0, 1), 7});
      }
    return File(Object("Grid", points, triangles));
  };
  std::vector<std::pair<std::string, Bytes>> all(std::begin(seeds), std::end(seeds));
  for (uint16_t columns = 2; columns <= 5; ++columns)
    for (uint16_t rows = 2; rows <= columns; ++rows)
      all.emplace_back("grid-" + std::to_string(columns) + "x" + std::to_string(rows), grid(columns, rows));
  for (const auto& [name, bytes] : all) {
    std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) return 1;
  }
  return 0;
}
