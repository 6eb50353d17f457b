// Writes large 3DS files for the conversion benchmark.
//   make_large_3ds OUT.3ds OBJECTS VERTICES FACES [SPACING]
// Many objects of one size. Vertices lie on a wavy grid, SPACING apart
// (default 0.01, so every number is below ten; 5 puts the positions in the
// hundreds, as in real models), so every face has a real normal; faces walk
// the grid so each vertex is shared by up to six faces.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/chunk_builder.h"

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::cerr << "usage: make_large_3ds OUT.3ds OBJECTS VERTICES FACES [SPACING]\n";
    return 1;
  }
  const long objects = std::atol(argv[2]);
  const long vertexCount = std::atol(argv[3]);
  const long faceCount = std::atol(argv[4]);
  const double spacing = argc == 6 ? std::atof(argv[5]) : 0.01;
  // The faces walk the grid's cells, and the smallest grid with a cell is 2 x 2.
  if (!(spacing > 0) || objects < 1 || vertexCount < 4 || vertexCount > 65535 || faceCount < 0 || faceCount > 65535) {
    std::cerr << "make_large_3ds: need OBJECTS >= 1, VERTICES 4..65535, FACES 0..65535, SPACING > 0\n";
    return 1;
  }
  const long width = std::max(2L, long(std::sqrt(double(vertexCount))));
  std::vector<tds::Vertex> vertices;
  for (long i = 0; i < vertexCount; ++i) {
    double x = double(i % width), y = double(i / width);
    vertices.push_back(
        {float(x * spacing), float(y * spacing), float(5 * spacing * std::sin(x * 0.3) * std::cos(y * 0.2))});
  }
  std::vector<tds::Face> faces;
  for (long f = 0; long(faces.size()) < faceCount; ++f) {
    long cell = (f / 2) % (vertexCount - width - 1);
    auto a = uint16_t(cell), b = uint16_t(cell + 1), c = uint16_t(cell + width), d = uint16_t(cell + width + 1);
    faces.push_back(f % 2 == 0 ? tds::Face{a, b, d, 7} : tds::Face{a, d, c, 7});
  }
  const tds::Bytes object = tds::Object("Grid", vertices, faces);

  // Written piece by piece: the whole file may not fit in memory comfortably.
  const uint64_t editorLength = 6 + 10 + 10 + uint64_t(objects) * object.size();
  const uint64_t mainLength = 6 + 10 + editorLength;
  if (mainLength > UINT32_MAX) {
    std::cerr << "make_large_3ds: the file would exceed the format's 4 GiB\n";
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary);
  auto put = [&](const tds::Bytes& b) { out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size())); };
  put(tds::Cat(tds::U16(tds::kMain), tds::U32(uint32_t(mainLength)), tds::Chunk(tds::kVersion, tds::U32(3))));
  put(tds::Cat(tds::U16(tds::kEditor), tds::U32(uint32_t(editorLength)), tds::Chunk(tds::kMeshVersion, tds::U32(3)),
               tds::Chunk(tds::kMasterScale, tds::F32(1.0f))));
  for (long i = 0; i < objects; ++i) put(object);
  out.close();
  if (!out) {
    std::cerr << "make_large_3ds: cannot write " << argv[1] << "\n";
    return 1;
  }
  std::cout << argv[1] << ": " << mainLength << " bytes\n";
  return 0;
}
