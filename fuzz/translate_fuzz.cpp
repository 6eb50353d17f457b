// libFuzzer entry: the whole translation (walker, mesh chunks, normals, data
// file) on one input held in memory. Any crash, sanitizer report or hang is
// a fault; every input must end accepted (0) or rejected (1).
#include <cstddef>
#include <cstdint>

#include "meshvane/convert_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  const meshvane::Conversion run = meshvane::ConvertInMemory(data, size, /*keepText=*/false);
  if (run.result != 0 && run.result != 1) __builtin_trap();
  return 0;
}
