// The chunk walker: one forward pass over `infile`, a report entry for each
// chunk it knows, the Main Chunk and version checks, and the mesh chunks
// handed to their handlers. It ends on every input: a length that cannot move
// it forward, or a value cut off by the end of the file, rejects the file.
#pragma once

#include <cstdint>

namespace meshvane {

// Length of the input in bytes, set before the walk.
extern uint32_t fileSize;

// True when `needed` bytes lie between the read position and the end of the
// file. Otherwise rejects the file: a warning names `what`, the chunk and its
// offset, and the caller must end the walk with result 1.
[[nodiscard]] bool RequireData(const char* what, uint32_t chunkId, uint64_t chunkOffset, uint64_t needed);

// Walks `infile` from its current position (byte 0) to `fileSize`. Returns 0
// when the walk reached the end, 1 when the file was rejected; the warnings
// saying why are in the report.
[[nodiscard]] int Translate();

}  // namespace meshvane
