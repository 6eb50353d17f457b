/*
 * Steps through the chunks in file order with the stream's position as the only cursor:
 * Translate() takes it as the next chunk's offset, and WalkChunk() reads the header there and
 * moves the stream on. Chunks that hold other chunks give up just their header, so their children
 * come next without recursion; unknown chunks are skipped by length. The first rejection ends the
 * walk.
 */
#include "meshvane/walk/walker.h"

#include <cstdint>
#include <string>

#include "meshvane/chunks/chunk_ids.h"
#include "meshvane/chunks/readers.h"
#include "meshvane/chunks/report.h"
#include "meshvane/mesh/mesh_chunks.h"
#include "meshvane/state/conversion_state.h"

namespace meshvane {
namespace {

// Reads and handles the chunk whose header starts at `offset`, below
// `fileSize`. False when the file is rejected, with the warning written.
[[nodiscard]] bool WalkChunk(uint32_t offset) {
  // Checked before the reads, so the identifier and length come from six whole bytes; exactly 6
  // remaining still passes.
  if (Remaining() < kChunkHeaderSize) {
    return Reject("Chunk header at offset " + std::to_string(offset) +
                  " is cut off by the end of the file: it needs 6 bytes, " + std::to_string(Remaining()) +
                  " remain");
  }
  const uint32_t id = ReadInt();       // identifier
  const uint32_t length = ReadLong();  // length, counts the 6-byte header

  switch (id) {
    case kMainChunk:
      Report() << "\nMain Chunk - 0x4D4D: " << length << " bytes\n";
      // Compared with the whole input's size, so bytes after the Main Chunk reject the file just
      // as missing ones do.
      if (length != shared.fileSize) return Reject("Size of file does not match Main Chunk");
      return true;

    case kVersion: {
      Report() << "\n\t3DS Version - 0x0002: " << length << " bytes - ";
      // The value is 4 bytes whatever `length` says, so the walk goes on 10 bytes after `offset`.
      if (Remaining() < 4) return Reject(CutOffWarning("The version", id, offset, 4));
      const uint32_t version = ReadLong();
      Report() << "Version: " << version << ".0\n";
      if (version <= 2) {
        return Reject("This translator can only read 3DS files of version 3.0 and higher",
                      "The version of the file you want to read is: " + std::to_string(version));
      }
      return true;
    }

    case kEditorChunk:
      Report() << "\n\t3D Editor Chunk - 0x3D3D: " << length << " bytes\n";
      return true;

    case kMeshVersion: {
      Report() << "\n\t\tMesh Version - 0x3D3E: " << length << " bytes - ";
      if (Remaining() < 4) return Reject(CutOffWarning("The mesh version", id, offset, 4));
      const uint32_t version = ReadLong();  // reported only
      Report() << "Version: " << version << ".0\n";
      return true;
    }

    case kMasterScale: {
      Report() << "\n\t\tMaster Scale - 0x0100: " << length << " bytes - ";
      if (Remaining() < 4) return Reject(CutOffWarning("The master scale", id, offset, 4));
      const float unitsPerInch = ReadFloat();
      Report() << static_cast<double>(unitsPerInch) << " units/inch\n";
      return true;
    }

    case kNamedObject:
      // The name's zero byte, not `length`, decides where the next header is read.
      if (ReadLongName() == kNameUnterminated) {
        return Reject("The name of Named Object chunk 0x4000 at offset " + std::to_string(offset) +
                      " has no terminating zero byte before the end of the file");
      }
      Report() << "\n\t" << ShownName(shared.tempName) << " - Named Object - 0x4000: " << length << " bytes\n";
      return true;

    case kTriangularMesh:
      Report() << "\n\t\tTriangular Mesh - 0x4100: " << length << " bytes\n";
      return true;

    case kVertexArray:
      return ReadVertexArray(length);

    case kFaceArray:
      return ReadFaceArray(length);

    default: {
      // Offsets are 32-bit in the format: the sum wraps like the file's own.
      const uint32_t next = offset + length;
      // Length 0 would bring the walk back to this header forever, and a wrapped sum would send it
      // backwards: offset 4294967290 plus length 16 gives 10. A length of 3 passes, although it
      // leads back inside this header, because the position still grows from chunk to chunk.
      if (next <= offset) {
        return Reject("Chunk " + Hex4(id) + " at offset " + std::to_string(offset) + " has length " +
                      std::to_string(length) + ", which does not lead past its own start");
      }
      shared.infile.Seek(next);
      return true;
    }
  }
}

}  // namespace

int Translate() {
  shared.StartWalk();
  for (;;) {
    const uint64_t position = shared.infile.Tell();
    // The only accepting exit: an empty input returns 0 here before any header is read.
    if (position >= shared.fileSize) return 0;
    // Below fileSize, so it fits in 32 bits.
    if (!WalkChunk(static_cast<uint32_t>(position))) return 1;
  }
}

}  // namespace meshvane
