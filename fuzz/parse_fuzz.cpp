// libFuzzer entry: the viewer's reading of a data file, on one input held in
// memory. Any crash, sanitizer report or hang is a fault (the reading is
// linear in the input's size); a file read must hold what it claims.
#include <cstddef>
#include <cstdint>
#include <string>

#include "viewer/model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  viewer::Model model;
  std::string error;
  if (viewer::ParseDataFile(text, model, error)) {
    if (model.positions.size() != model.normals.size() || model.indices.size() % 3 != 0) __builtin_trap();
    for (uint32_t index : model.indices)
      if (index >= model.VertexCount()) __builtin_trap();
    if (model.TriangleCount() > model.triangleLines) __builtin_trap();
  } else if (error.empty()) {
    __builtin_trap();
  }
  return 0;
}
