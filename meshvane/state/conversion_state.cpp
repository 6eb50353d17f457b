/*
 * Holds the process's single memory block and state object, resets the counts and the name between
 * walks, and describes the block's layout by offsets, buffer sizes and entry sizes.
 */
#include "meshvane/state/conversion_state.h"

#include <cstddef>

namespace meshvane {

ConversionMemory memory;
ConversionState shared;

void ConversionState::StartWalk() {
  vertexCount = 0;
  faceCount = 0;
  facesWritten = 0;
  tempName.clear();
}

MemorySpans ConversionMemorySpans() {
  MemorySpans spans;
  spans.begin = reinterpret_cast<char*>(&memory);
  spans.tablesFrom = offsetof(ConversionMemory, vertexVect);
  // The alignment pads the block; its last table ends the part in use.
  spans.used = offsetof(ConversionMemory, vertex) + sizeof(ConversionMemory::vertex);
  spans.input = memory.input;
  spans.inputSize = sizeof memory.input;
  spans.text = memory.output;
  spans.textSize = sizeof memory.output;
  // Bytes per vertex, then bytes per face: 100 vertices fill 1200 bytes of this table, whatever
  // the face count.
  spans.tables[0] = {memory.vertex, sizeof(Point3D), 0};
  spans.tables[1] = {memory.vertexVect, sizeof(Vector), 0};
  spans.tables[2] = {memory.cornerCounts, sizeof(uint32_t), 0};
  spans.tables[3] = {memory.face, 0, sizeof(Triangle)};
  spans.tables[4] = {memory.faceVect, 0, sizeof(Vector)};
  return spans;
}

}  // namespace meshvane
