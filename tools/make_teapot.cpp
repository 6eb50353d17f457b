// Writes the bundled sample: the classic teapot, each Bezier patch evaluated
// on a regular grid, seams welded, as one 3DS object.
//   make_teapot OUT.3ds [SEGMENTS]
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <tuple>

#include "tools/chunk_builder.h"
#include "tools/teapot_patches.h"

namespace {

using Point = std::array<double, 3>;

std::array<double, 4> Bernstein(double t) {
  double s = 1.0 - t;
  return {s * s * s, 3.0 * t * s * s, 3.0 * t * t * s, t * t * t};
}

Point Evaluate(const std::array<int, 16>& patch, double u, double v) {
  auto bu = Bernstein(u);
  auto bv = Bernstein(v);
  Point p{0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      const auto& c = teapot::kPoints[size_t(patch[size_t(i * 4 + j)] - 1)];
      double w = bu[size_t(i)] * bv[size_t(j)];
      for (size_t k = 0; k < 3; ++k) p[k] += w * c[k];
    }
  }
  return p;
}

// Points closer than this are one vertex: the seams and the collapsed patch
// rows at the lid's knob and the bottom's centre.
std::tuple<long, long, long> WeldKey(const Point& p) {
  return {std::lround(p[0] * 1e4), std::lround(p[1] * 1e4), std::lround(p[2] * 1e4)};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: make_teapot OUT.3ds [SEGMENTS]\n";
    return 1;
  }
  const int segments = argc > 2 ? std::atoi(argv[2]) : 10;
  if (segments < 1 || segments > 40) {
    std::cerr << "make_teapot: SEGMENTS must be 1 to 40\n";
    return 1;
  }
  // A short table would silently leave zero points behind.
  const auto& last = teapot::kPoints.back();
  if (last[0] != 1.425 || last[1] != -0.798) {
    std::cerr << "make_teapot: control point table is incomplete\n";
    return 1;
  }

  std::vector<tds::Vertex> vertices;
  std::vector<tds::Face> faces;
  std::map<std::tuple<long, long, long>, uint16_t> welded;
  for (const auto& patch : teapot::kPatches) {
    std::vector<uint16_t> grid;
    for (int i = 0; i <= segments; ++i) {
      for (int j = 0; j <= segments; ++j) {
        Point p = Evaluate(patch, double(i) / segments, double(j) / segments);
        auto [it, fresh] = welded.try_emplace(WeldKey(p), uint16_t(vertices.size()));
        if (fresh) vertices.push_back({float(p[0]), float(p[1]), float(p[2])});
        grid.push_back(it->second);
      }
    }
    auto at = [&](int i, int j) { return grid[size_t(i * (segments + 1) + j)]; };
    for (int i = 0; i < segments; ++i) {
      for (int j = 0; j < segments; ++j) {
        // Counter-clockwise seen from outside, with the patches' orientation.
        const uint16_t a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
        for (tds::Face f : {tds::Face{a, c, b, 7}, tds::Face{a, d, c, 7}}) {
          if (f.a != f.b && f.b != f.c && f.a != f.c) faces.push_back(f);
        }
      }
    }
  }

  // A real exporter's extras, which the converter passes over: a smoothing
  // group per face inside the Face Array, and a keyframer section.
  tds::Bytes smoothing;
  for (size_t i = 0; i < faces.size(); ++i) tds::Append(smoothing, tds::U32(1));
  tds::Bytes faceBody = tds::U16(uint16_t(faces.size()));
  for (const auto& f : faces) tds::Append(faceBody, tds::Cat(tds::U16(f.a), tds::U16(f.b), tds::U16(f.c), tds::U16(f.flags)));
  tds::Bytes faceArray = tds::Chunk(tds::kFaceArray, faceBody, tds::Chunk(tds::kSmoothGroup, smoothing));

  tds::Bytes file = tds::Chunk(
      tds::kMain, tds::Chunk(tds::kVersion, tds::U32(3)),
      tds::Chunk(tds::kEditor, tds::Chunk(tds::kMeshVersion, tds::U32(3)), tds::Chunk(tds::kMasterScale, tds::F32(1.0f)),
                 tds::Chunk(tds::kNamedObject, tds::Name("Teapot"),
                            tds::Chunk(tds::kTriMesh, tds::VertexArray(vertices), faceArray))),
      tds::Chunk(tds::kKeyframer, tds::Chunk(0xB00A, tds::U16(5), tds::Name("MAXSCENE"), tds::U32(100))));

  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  out.close();
  if (!out) {
    std::cerr << "make_teapot: cannot write " << argv[1] << "\n";
    return 1;
  }
  std::cout << argv[1] << ": " << vertices.size() << " vertices, " << faces.size() << " faces, " << file.size()
            << " bytes\n";
  return 0;
}
