// Builds 3DS byte streams for tests and tools: every chunk's length is
// computed from what it holds, so a fixture reads as its structure, and a
// broken variant is one explicit edit (a length given by hand, a cut).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace tds {

using Bytes = std::vector<uint8_t>;

inline constexpr uint16_t kMain = 0x4D4D;
inline constexpr uint16_t kVersion = 0x0002;
inline constexpr uint16_t kEditor = 0x3D3D;
inline constexpr uint16_t kMeshVersion = 0x3D3E;
inline constexpr uint16_t kMasterScale = 0x0100;
inline constexpr uint16_t kNamedObject = 0x4000;
inline constexpr uint16_t kTriMesh = 0x4100;
inline constexpr uint16_t kVertexArray = 0x4110;
inline constexpr uint16_t kFaceArray = 0x4120;
inline constexpr uint16_t kSmoothGroup = 0x4150;  // a sub-chunk of the Face Array we never read
inline constexpr uint16_t kLocalAxes = 0x4160;
inline constexpr uint16_t kKeyframer = 0xB000;

inline Bytes U16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
inline Bytes U32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
inline Bytes F32(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return U32(bits);
}
// A zero-terminated name.
inline Bytes Name(std::string_view s) {
  Bytes b(s.begin(), s.end());
  b.push_back(0);
  return b;
}

inline void Append(Bytes& to, const Bytes& part) { to.insert(to.end(), part.begin(), part.end()); }

template <class... Parts>
Bytes Cat(const Parts&... parts) {
  Bytes all;
  (Append(all, parts), ...);
  return all;
}

// A chunk with the length given by hand, whatever it holds.
template <class... Parts>
Bytes ChunkWithLength(uint16_t id, uint32_t length, const Parts&... parts) {
  return Cat(U16(id), U32(length), parts...);
}

// A chunk whose length counts its header and everything in it.
template <class... Parts>
Bytes Chunk(uint16_t id, const Parts&... parts) {
  Bytes body = Cat(parts...);
  return Cat(U16(id), U32(uint32_t(6 + body.size())), body);
}

using Vertex = std::array<float, 3>;
struct Face {
  uint16_t a, b, c, flags = 0;
};

// The vertex records, then anything the array's length is to count beyond
// them (no file of the format puts chunks there, but a length may say so).
template <class... After>
Bytes VertexArray(const std::vector<Vertex>& vertices, const After&... after) {
  Bytes body = U16(uint16_t(vertices.size()));
  for (const Vertex& v : vertices) Append(body, Cat(F32(v[0]), F32(v[1]), F32(v[2])));
  return Chunk(kVertexArray, body, after...);
}

// The face records, then any sub-chunks of the Face Array.
template <class... Sub>
Bytes FaceArray(const std::vector<Face>& faces, const Sub&... subChunks) {
  Bytes body = U16(uint16_t(faces.size()));
  for (const Face& f : faces) Append(body, Cat(U16(f.a), U16(f.b), U16(f.c), U16(f.flags)));
  return Chunk(kFaceArray, body, subChunks...);
}

// One named object holding one mesh.
template <class... Extra>
Bytes Object(std::string_view name, const std::vector<Vertex>& vertices, const std::vector<Face>& faces,
             const Extra&... extra) {
  return Chunk(kNamedObject, Name(name), Chunk(kTriMesh, VertexArray(vertices), FaceArray(faces), extra...));
}

// A whole file: Main Chunk, version 3, editor chunk with mesh version and
// scale, then `objects`.
template <class... Objects>
Bytes File(const Objects&... objects) {
  return Chunk(kMain, Chunk(kVersion, U32(3)),
               Chunk(kEditor, Chunk(kMeshVersion, U32(3)), Chunk(kMasterScale, F32(1.0f)), objects...));
}

}  // namespace tds
