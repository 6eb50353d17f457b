// The chunk walker: one forward pass over `infile`, a report entry for each
// chunk it knows, the Main Chunk and version checks, and the mesh chunks
// handed to their handlers. It ends on every input: a length that cannot move
// it forward, or a value cut off by the end of the file, rejects the file.
#pragma once

namespace meshvane {

// Walks `infile` from its current position (byte 0) to `fileSize`, both set
// by the caller (state/conversion_state.h). Returns 0 when the walk reached the
// end, 1 when the file was rejected; the warnings saying why are in the report.
[[nodiscard]] int Translate();

}  // namespace meshvane
