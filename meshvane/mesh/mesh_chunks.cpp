#include "meshvane/mesh/mesh_chunks.h"

#include <initializer_list>
#include <string>

#include "meshvane/chunks/chunk_ids.h"
#include "meshvane/chunks/readers.h"
#include "meshvane/chunks/report.h"
#include "meshvane/chunks/walker.h"
#include "meshvane/mesh/data_file.h"
#include "meshvane/mesh/mesh_tables.h"

namespace meshvane {
namespace {

constexpr uint64_t kVertexRecordSize = 12;  // X, Y, Z floats
constexpr uint64_t kFaceRecordSize = 8;     // A, B, C, flags

// The handler is entered right after the 6-byte header.
uint64_t ChunkOffset() { return infile.Tell() - kChunkHeaderSize; }

void PutTriangleLine(uint32_t first, uint32_t second, uint32_t third) {
  outfile.PutUint(first);
  outfile.PutChar(' ');
  outfile.PutUint(second);
  outfile.PutChar(' ');
  outfile.PutUint(third);
  outfile.PutChar('\n');
}

}  // namespace

void BeginMeshes() {
  vertexCount = 0;
  faceCount = 0;
}

bool ReadVertexArray(uint32_t size) {
  const uint64_t offset = ChunkOffset();
  if (!RequireData("The vertex count", kVertexArray, offset, 2)) return false;
  vertexCount = ReadInt();  // vertex count
  Report() << "\n\t\t\tVertex Array - 0x4110: " << size << " bytes -  " << vertexCount << " entries\n\n";
  outfile.PutUint(vertexCount);
  outfile.PutChar('\n');
  if (!RequireData("The vertex table", kVertexArray, offset, kVertexRecordSize * vertexCount)) return false;
  for (uint32_t i = 0; i < vertexCount; ++i) {
    vertex[i].X = ReadFloat();
    vertex[i].Y = ReadFloat();
    vertex[i].Z = ReadFloat();
  }
  return true;
}

bool ReadFaceArray(uint32_t size) {
  const uint64_t offset = ChunkOffset();
  if (!RequireData("The face count", kFaceArray, offset, 2)) return false;
  faceCount = ReadInt();  // face count
  Report() << "\n\t\t\tFace Array - 0x4120: " << size << " bytes -  " << faceCount << " entries\n\n";
  if (!RequireData("The face table", kFaceArray, offset, kFaceRecordSize * faceCount)) return false;
  for (uint32_t i = 0; i < faceCount; ++i) {
    face[i].A = ReadInt();
    face[i].B = ReadInt();
    face[i].C = ReadInt();
    (void)ReadInt();  // face flags: edge visibility, not geometry
  }
  // A corner beyond the block's vertices would send the viewer past its points.
  for (uint32_t i = 0; i < faceCount; ++i) {
    for (uint32_t corner : {face[i].A, face[i].B, face[i].C}) {
      if (corner >= vertexCount) {
        (void)RejectFile("Face " + std::to_string(i) + " of Face Array chunk 0x4120 at offset " +
                         std::to_string(offset) + " names vertex " + std::to_string(corner) +
                         ", but the mesh has " + std::to_string(vertexCount) + " vertices");
        return false;
      }
    }
  }
  ComputeFaceNormals();
  ComputeVertexNormals();
  WriteMesh();
  return true;
}

void WriteMesh() {
  for (uint32_t i = 0; i < vertexCount; ++i) {
    const double numbers[6] = {vertex[i].X,     vertex[i].Y,     vertex[i].Z,
                               vertexVect[i].X, vertexVect[i].Y, vertexVect[i].Z};
    for (int k = 0; k < 6; ++k) {
      outfile.PutFixed6(numbers[k]);
      outfile.PutChar(k < 5 ? ' ' : '\n');
    }
  }
  outfile.PutChar('\n');
  outfile.PutUint(2 * faceCount);
  outfile.PutChar('\n');
  Report() << "\n";
  // Both lines wind C, B, A: the second starts one corner later.
  for (uint32_t i = 0; i < faceCount; ++i) {
    PutTriangleLine(face[i].C, face[i].B, face[i].A);
    PutTriangleLine(face[i].B, face[i].A, face[i].C);
  }
}

}  // namespace meshvane
