// Writes the inputs of the golden tests, byte for byte the same on every
// machine: only +, -, *, / and sqrt (all correctly rounded), a fixed
// pseudo-random sequence, angles stepped by rotation from given constants.
//   make_golden_inputs DIR   (writes DIR/sphere.3ds and DIR/scene.3ds)
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tools/chunk_builder.h"

namespace {

using namespace tds;

// xorshift32: the same sequence everywhere.
class Jitter {
 public:
  explicit Jitter(uint32_t seed) : state_(seed) {}
  // Uniform in [-1, 1).
  double Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return double(state_ >> 8) * 0x1p-23 - 1.0;
  }

 private:
  uint32_t state_;
};

// cos and sin of k * step for k = 0..count-1, by repeated rotation.
std::vector<std::pair<double, double>> Angles(double cosStep, double sinStep, int count) {
  std::vector<std::pair<double, double>> out;
  double c = 1.0, s = 0.0;
  for (int k = 0; k < count; ++k) {
    out.push_back({c, s});
    const double nc = c * cosStep - s * sinStep;
    s = s * cosStep + c * sinStep;
    c = nc;
  }
  return out;
}

Vertex Jittered(double x, double y, double z, double amount, Jitter& jitter) {
  const double jx = jitter.Next(), jy = jitter.Next(), jz = jitter.Next();
  return {float(x + amount * jx), float(y + amount * jy), float(z + amount * jz)};
}

// A UV sphere of 24 segments and 12 rings, just off the origin and jittered, so
// that no coordinate is a short binary fraction and edges crossing an axis are
// inexact float differences. Each pole is shared by 24 faces.
Bytes Sphere() {
  constexpr int kSegments = 24, kRings = 12;
  const double cx = 0.6, cy = -0.35, cz = 0.2, radius = 3.7;
  // cos and sin of 2 pi / 24 and of pi / 12: the same angle.
  const auto around = Angles(0.96592582628906831, 0.25881904510252074, kSegments);
  const auto down = Angles(0.96592582628906831, 0.25881904510252074, kRings + 1);
  Jitter jitter(0x5EED5EEDu);
  std::vector<Vertex> vertices;
  vertices.push_back({float(cx), float(cy), float(cz + radius)});  // north pole
  for (int r = 1; r < kRings; ++r) {
    const auto [cosTheta, sinTheta] = down[size_t(r)];
    for (int s = 0; s < kSegments; ++s) {
      const auto [cosPhi, sinPhi] = around[size_t(s)];
      vertices.push_back(Jittered(cx + radius * sinTheta * cosPhi, cy + radius * sinTheta * sinPhi,
                                  cz + radius * cosTheta, 0.04 * radius, jitter));
    }
  }
  vertices.push_back({float(cx), float(cy), float(cz - radius)});  // south pole
  const auto south = uint16_t(vertices.size() - 1);
  auto ring = [&](int r, int s) { return uint16_t(1 + (r - 1) * kSegments + (s % kSegments)); };
  std::vector<Face> faces;
  uint16_t flags = 0;
  for (int s = 0; s < kSegments; ++s) faces.push_back({0, ring(1, s), ring(1, s + 1), uint16_t(flags++ % 8)});
  for (int r = 1; r + 1 < kRings; ++r) {
    for (int s = 0; s < kSegments; ++s) {
      faces.push_back({ring(r, s), ring(r + 1, s), ring(r + 1, s + 1), uint16_t(flags++ % 8)});
      faces.push_back({ring(r, s), ring(r + 1, s + 1), ring(r, s + 1), uint16_t(flags++ % 8)});
    }
  }
  for (int s = 0; s < kSegments; ++s) faces.push_back({ring(kRings - 1, s), south, ring(kRings - 1, s + 1), 3});
  return File(Object("Sphere", vertices, faces));
}

// A fan whose hub is named by 104 corners: 100 faces around it and two
// degenerate faces that name it twice each.
Bytes Fan() {
  constexpr int kRim = 100;
  // cos and sin of 2 pi / 100.
  const auto around = Angles(0.99802672842827156, 0.062790519529313374, kRim);
  Jitter jitter(0xFA17FA17u);
  std::vector<Vertex> vertices = {{0.3f, -1.7f, 2.25f}};
  for (int i = 0; i < kRim; ++i) {
    const auto [c, s] = around[size_t(i)];
    vertices.push_back(Jittered(0.3 + 2.5 * c, -1.7 + 2.5 * s, 2.25 + 0.4 * c * s, 0.05, jitter));
  }
  std::vector<Face> faces;
  for (int i = 0; i < kRim; ++i) faces.push_back({0, uint16_t(1 + i), uint16_t(1 + (i + 1) % kRim), 7});
  faces.push_back({0, 0, 1, 0});
  faces.push_back({2, 0, 0, 0});
  return Object("Fan", vertices, faces);
}

// Faces that scale nothing: collinear corners, a repeated corner, a face too
// small to be scaled (cross product 2^-34) beside one just large enough
// (2^-32), and a negative zero; then a second Face Array over the same
// vertices, which writes them again.
Bytes Degenerate() {
  const float tiny = 0x1p-17f, small = 0x1p-16f;
  const std::vector<Vertex> vertices = {
      {1.1f, 2.2f, 3.3f}, {2.2f, 4.4f, 6.6f}, {3.3f, 6.6f, 9.9f},          // collinear
      {-0.0f, 0.1f, -0.2f}, {0.7f, -0.3f, 0.05f},                          // with a repeated corner
      {5.0f, 5.0f, 5.0f}, {5.0f + tiny, 5.0f, 5.0f}, {5.0f, 5.0f + tiny, 5.0f},  // too small
      {0.0f, 0.0f, 0.0f}, {small, 0.0f, 0.0f}, {0.0f, small, 0.0f},        // just large enough
  };
  const std::vector<Face> faces = {
      {0, 1, 2}, {3, 4, 4}, {3, 3, 3}, {0, 3, 4}, {5, 6, 7}, {8, 9, 10}, {2, 4, 1}, {5, 7, 6}, {9, 8, 10},
  };
  return Chunk(kNamedObject, Name("Degenerate"),
               Chunk(kTriMesh, VertexArray(vertices), FaceArray(faces), FaceArray({{0, 3, 4}, {1, 2, 4}, {5, 6, 7},
                                                                                  {8, 9, 10}})));
}

// A jittered box whose Face Array holds a smoothing group sub-chunk, with a
// chunk the converter does not read after it.
Bytes Box() {
  Jitter jitter(0xB0B0B0B0u);
  std::vector<Vertex> vertices;
  for (int i = 0; i < 8; ++i) {
    vertices.push_back(Jittered(i & 1 ? 40.25 : -17.5, i & 2 ? 0.001 : -0.003, i & 4 ? 1e3 : 999.0, 0.01, jitter));
  }
  const std::vector<Face> faces = {{0, 2, 1, 1}, {1, 2, 3, 2}, {4, 5, 6, 3}, {5, 7, 6, 4}, {0, 1, 5, 5}, {0, 5, 4, 6},
                                   {2, 6, 7, 7}, {2, 7, 3, 0}, {0, 4, 6, 1}, {0, 6, 2, 2}, {1, 3, 7, 3}, {1, 7, 5, 4}};
  Bytes smoothing;
  for (size_t i = 0; i < faces.size(); ++i) Append(smoothing, U32(uint32_t(1u << (i % 3))));
  return Chunk(kNamedObject, Name("Box.001"),
               Chunk(kTriMesh, VertexArray(vertices), FaceArray(faces, Chunk(kSmoothGroup, smoothing)),
                     Chunk(kLocalAxes, Bytes(48, 0x3F))));
}

// Several objects with chunks the converter passes over between them.
Bytes Scene() {
  const Bytes material = Chunk(0xAFFF, Chunk(0xA000, Name("Matte")), Bytes(20, 0x11));
  return Chunk(kMain, Chunk(kVersion, U32(3)),
               Chunk(kEditor, Chunk(kMeshVersion, U32(3)), material, Chunk(kMasterScale, F32(0.0254f)), Fan(),
                     Degenerate(), Box()),
               Chunk(kKeyframer, Bytes(30, 0)));
}

bool Write(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_golden_inputs DIR\n";
    return 1;
  }
  const std::string dir = argv[1];
  if (!Write(dir + "/sphere.3ds", Sphere()) || !Write(dir + "/scene.3ds", Scene())) {
    std::cerr << "make_golden_inputs: cannot write to " << dir << "\n";
    return 1;
  }
  return 0;
}
