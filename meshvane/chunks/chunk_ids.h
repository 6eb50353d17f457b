// Identifiers of the 3DS chunks the converter knows.
#pragma once

#include <cstdint>

namespace meshvane {

inline constexpr uint32_t kMainChunk = 0x4D4D;
inline constexpr uint32_t kVersion = 0x0002;
inline constexpr uint32_t kEditorChunk = 0x3D3D;
inline constexpr uint32_t kMeshVersion = 0x3D3E;
inline constexpr uint32_t kMasterScale = 0x0100;
inline constexpr uint32_t kNamedObject = 0x4000;
inline constexpr uint32_t kTriangularMesh = 0x4100;
inline constexpr uint32_t kVertexArray = 0x4110;
inline constexpr uint32_t kFaceArray = 0x4120;

// Every chunk starts with a 16-bit identifier and a 32-bit length.
inline constexpr uint32_t kChunkHeaderSize = 6;

}  // namespace meshvane
