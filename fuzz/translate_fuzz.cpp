// libFuzzer entry: the whole conversion (walker, mesh chunks, normals, data
// file) through Convert() on one input, read in place and then streamed
// through a buffer of one byte. Any crash, sanitizer report or hang is a
// fault, and so is any difference between the two: the result, the report
// and the data file must be the same however the input arrives.
#include <cstddef>
#include <cstdint>

#include "meshvane/walk/convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  const meshvane::Conversion inPlace = meshvane::ConvertInMemory(data, size);
  const meshvane::Conversion streamed = meshvane::ConvertInMemory(data, size, /*keepText=*/true, /*largestRead=*/1);
  if (inPlace.result != 0 && inPlace.result != 1) __builtin_trap();
  if (inPlace.result != streamed.result || inPlace.report != streamed.report || inPlace.data != streamed.data) {
    __builtin_trap();
  }
  return 0;
}
