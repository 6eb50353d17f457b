/*
 * Walks the chunks in one flat loop with no stack of parents. After a container's header the loop
 * just goes on, so the next bytes are read as its first child; chunks it doesn't know are skipped
 * whole by their length. Fixed-size values are checked with RequireData() before they are read,
 * because the readers give 0xFF filler past the end instead of an error.
 */
#include "meshvane/chunks/walker.h"

#include "meshvane/chunks/chunk_ids.h"
#include "meshvane/chunks/readers.h"
#include "meshvane/chunks/report.h"
#include "meshvane/mesh/mesh_chunks.h"

namespace meshvane {

uint32_t fileSize = 0;

bool RequireData(const char* what, uint32_t chunkId, uint64_t chunkOffset, uint64_t needed) {
  const uint64_t position = infile.Tell();
  const uint64_t left = position < fileSize ? fileSize - position : 0;
  // Consumes nothing, so the caller reads the value from the same position afterwards.
  if (left >= needed) return true;
  (void)RejectFile(std::string(what) + " of chunk " + Hex4(chunkId) + " at offset " + std::to_string(chunkOffset) +
                   " is cut off by the end of the file: it needs " + std::to_string(needed) + " bytes, " +
                   std::to_string(left) + " remain");
  return false;
}

int Translate() {
  BeginMeshes();
  for (;;) {
    uint64_t position = infile.Tell();
    // A skipped chunk whose length reaches beyond the end also finishes here, with result 0, since
    // seeking past the end is allowed.
    if (position >= fileSize) return 0;
    // Below fileSize, so it fits in 32 bits.
    const auto current_pointer = static_cast<uint32_t>(position);

    uint64_t left = fileSize - position;
    // Without this check a partial header would be completed with filler and taken for a real
    // identifier and length.
    if (left < kChunkHeaderSize) {
      return RejectFile("Chunk header at offset " + std::to_string(current_pointer) +
                        " is cut off by the end of the file: it needs 6 bytes, " + std::to_string(left) +
                        " remain");
    }
    const uint32_t chunk_ID = ReadInt();  // identifier
    const uint32_t size = ReadLong();     // length, counts the 6-byte header

    switch (chunk_ID) {
      case kMainChunk:
        Report() << "\nMain Chunk - 0x4D4D: " << size << " bytes\n";
        // Applies to a Main Chunk at any offset: its length must equal the whole input, not the
        // bytes left.
        if (size != fileSize) return RejectFile("Size of file does not match Main Chunk");
        break;

      case kVersion: {
        Report() << "\n\t3DS Version - 0x0002: " << size << " bytes - ";
        // A version cut off entirely would read as 0xFFFFFFFF and pass the check below as a high
        // version.
        if (!RequireData("The version", chunk_ID, current_pointer, 4)) return 1;
        const uint32_t TempLong = ReadLong();  // 3DS version
        Report() << "Version: " << TempLong << ".0\n";
        // Version 2 is rejected, 3 goes on. A file without a version chunk never meets this test.
        if (TempLong <= 2) {
          Report() << "\n*** Warning: This translator can only read 3DS files of version 3.0 and higher\n"
                   << "*** Warning: The version of the file you want to read is: " << TempLong << "\n";
          return 1;
        }
        break;
      }

      // No seek past the contents: the chunks inside start right after this header.
      case kEditorChunk:
        Report() << "\n\t3D Editor Chunk - 0x3D3D: " << size << " bytes\n";
        break;

      case kMeshVersion: {
        Report() << "\n\t\tMesh Version - 0x3D3E: " << size << " bytes - ";
        if (!RequireData("The mesh version", chunk_ID, current_pointer, 4)) return 1;
        const uint32_t TempLong = ReadLong();  // mesh version, reported only
        Report() << "Version: " << TempLong << ".0\n";
        break;
      }

      case kMasterScale: {
        Report() << "\n\t\tMaster Scale - 0x0100: " << size << " bytes - ";
        if (!RequireData("The master scale", chunk_ID, current_pointer, 4)) return 1;
        const float TempFloat = ReadFloat();  // units per inch
        Report() << static_cast<double>(TempFloat) << " units/inch\n";
        break;
      }

      case kNamedObject:
        // An empty name is accepted; only a missing zero byte ends the walk. The read leaves the
        // position at the object's first inner chunk.
        if (ReadLongName() == kNameUnterminated) {
          return RejectFile("The name of Named Object chunk 0x4000 at offset " + std::to_string(current_pointer) +
                            " has no terminating zero byte before the end of the file");
        }
        Report() << "\n\t" << tempName << " - Named Object - 0x4000: " << size << " bytes\n";
        break;

      case kTriangularMesh:
        Report() << "\n\t\tTriangular Mesh - 0x4100: " << size << " bytes\n";
        break;

      case kVertexArray:
        if (!ReadVertexArray(size)) return 1;
        break;

      case kFaceArray:
        if (!ReadFaceArray(size)) return 1;
        break;

      default: {
        // Offsets are 32-bit in the format: the sum wraps like the file's own.
        const uint32_t next = current_pointer + size;
        // Guarantees progress. At offset 100, length 0 gives 100 and length 0xFFFFFFF0 wraps to
        // 84; both are rejected, as either could loop forever.
        if (next <= current_pointer) {
          return RejectFile("Chunk " + Hex4(chunk_ID) + " at offset " + std::to_string(current_pointer) +
                            " has length " + std::to_string(size) + ", which does not lead past its own start");
        }
        // Counted from the chunk's start, not from the current position, as the length includes
        // the header: offset 100 with length 20 leads to 120.
        infile.Seek(next);
        break;
      }
    }
  }
}

}  // namespace meshvane
