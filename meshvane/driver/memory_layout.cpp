/*
 * Describes the global `memory` block to the page backing by addresses, offsets and element sizes
 * taken from ConversionMemory itself.
 */
#include "meshvane/driver/memory_layout.h"

#include <cstddef>

#include "meshvane/state/conversion_state.h"

namespace meshvane {

platform::BlockLayout ConversionBlockLayout() {
  platform::BlockLayout layout;
  layout.begin = reinterpret_cast<char*>(&memory);
  // Offsets count from layout.begin, so both this one and layout.used follow the struct when
  // members move.
  layout.tablesFrom = offsetof(ConversionMemory, vertexVect);
  // The alignment pads the block; its last table ends the part in use.
  layout.used = offsetof(ConversionMemory, vertex) + sizeof(ConversionMemory::vertex);
  layout.input = memory.input;
  layout.inputSize = sizeof memory.input;
  layout.text = memory.output;
  layout.textSize = sizeof memory.output;
  // Vertex-side tables give their element size second, face-side tables third, with 0 in the other
  // place.
  layout.tables[0] = {memory.vertex, sizeof(Point3D), 0};
  layout.tables[1] = {memory.vertexVect, sizeof(Vector), 0};
  layout.tables[2] = {memory.cornerCounts, sizeof(uint32_t), 0};
  layout.tables[3] = {memory.face, 0, sizeof(Triangle)};
  layout.tables[4] = {memory.faceVect, 0, sizeof(Vector)};
  return layout;
}

}  // namespace meshvane
