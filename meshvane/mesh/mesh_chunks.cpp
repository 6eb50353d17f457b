#include "meshvane/mesh/mesh_chunks.h"

#include <cstring>
#include <initializer_list>
#include <string>

#include "meshvane/chunks/chunk_ids.h"
#include "meshvane/chunks/readers.h"
#include "meshvane/chunks/report.h"
#include "meshvane/mesh/data_file.h"
#include "meshvane/mesh/normals.h"
#include "meshvane/state/conversion_state.h"

namespace meshvane {
namespace {

constexpr uint64_t kVertexRecordSize = 12;  // X, Y, Z floats
constexpr uint64_t kFaceRecordSize = 8;     // A, B, C, flags

// The handler is entered right after the 6-byte header.
uint64_t ChunkOffset() { return shared.infile.Tell() - kChunkHeaderSize; }

// Expands the face records that ReadRecords copied to the start of the face
// table into its entries, from the last one down: entry i (12 bytes from
// 12 i) only covers records i and later, and record i is read before entry i
// is written.
void DecodeFaceRecords(uint32_t count) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(shared.face);
  for (uint32_t i = count; i-- > 0;) {
    uint8_t record[kFaceRecordSize];
    std::memcpy(record, bytes + kFaceRecordSize * i, sizeof record);
    auto field = [&](int k) { return uint32_t(record[2 * k]) | (uint32_t(record[2 * k + 1]) << 8); };
    shared.face[i] = Triangle{field(0), field(1), field(2)};  // the flags word, field 3, is dropped
  }
}

}  // namespace

bool ReadVertexArray(uint32_t length) {
  const uint64_t offset = ChunkOffset();
  if (Remaining() < 2) return Reject(CutOffWarning("The vertex count", kVertexArray, offset, 2));
  shared.vertexCount = ReadInt();  // vertex count
  const uint32_t count = shared.vertexCount;
  Report() << "\n\t\t\tVertex Array - 0x4110: " << length << " bytes -  " << count << " entries\n\n";
  PutVertexCountLine(shared.outfile, count);
  const uint64_t tableSize = kVertexRecordSize * count;
  if (Remaining() < tableSize) return Reject(CutOffWarning("The vertex table", kVertexArray, offset, tableSize));
  shared.PrepareFor(count, 0);
  // X, Y, Z little-endian floats: the table's own layout on this host.
  ReadRecords(shared.vertex, static_cast<size_t>(tableSize));
  return true;
}

bool ReadFaceArray(uint32_t length) {
  const uint64_t offset = ChunkOffset();
  if (Remaining() < 2) return Reject(CutOffWarning("The face count", kFaceArray, offset, 2));
  shared.faceCount = ReadInt();  // face count
  const uint32_t count = shared.faceCount;
  Report() << "\n\t\t\tFace Array - 0x4120: " << length << " bytes -  " << count << " entries\n\n";
  const uint64_t tableSize = kFaceRecordSize * count;
  if (Remaining() < tableSize) return Reject(CutOffWarning("The face table", kFaceArray, offset, tableSize));
  shared.PrepareFor(shared.vertexCount, count);
  // A, B, C, then the face flags (edge visibility, not geometry).
  static_assert(sizeof(Triangle) >= kFaceRecordSize);
  ReadRecords(shared.face, static_cast<size_t>(tableSize));
  DecodeFaceRecords(count);
  // A corner beyond the block's vertices would send the viewer past its points.
  for (uint32_t i = 0; i < count; ++i) {
    const Triangle& t = shared.face[i];
    for (uint32_t corner : {t.A, t.B, t.C}) {
      if (corner >= shared.vertexCount) {
        return Reject("Face " + std::to_string(i) + " of Face Array chunk 0x4120 at offset " +
                      std::to_string(offset) + " names vertex " + std::to_string(corner) + ", but the mesh has " +
                      std::to_string(shared.vertexCount) + " vertices");
      }
    }
  }
  ComputeFaceNormals(shared.runner);
  ComputeVertexNormals(shared.runner);
  WriteMesh();
  return true;
}

void WriteMesh() {
  // Once a write failed the text goes nowhere: a mesh that is written again
  // and again is not formatted for nothing. The report is the same.
  const bool writing = !shared.outfile.Failed();
  if (writing) {
    PutVertexLines(shared.outfile, shared.vertex, shared.vertexVect, shared.vertexCount, shared.runner);
    PutTriangleCountLine(shared.outfile, shared.faceCount);
  }
  Report() << "\n";
  if (writing) PutTriangleLines(shared.outfile, shared.face, shared.faceCount, shared.runner);
  shared.facesWritten += shared.faceCount;
}

}  // namespace meshvane
