// libFuzzer entry: the whole conversion (walker, mesh chunks, normals, data
// file) through Convert() on one input, read in place one job after another,
// and then streamed through a buffer of one byte with a runner that claims
// several jobs at once and runs them in a shuffled order (its width and
// order drawn from the input), so that a large mesh is split into ranges and
// pieces. Any crash, sanitizer report or hang is a fault, and so is any
// difference between the two: the result, the report and the data file must
// be the same however the input arrives and however its work is split. A
// rejected input leaves the sink with the text it took by then, in pieces
// that depend on how the work was split (its data file is dropped): one of
// the two must be the start of the other.
#include <cstddef>
#include <cstdint>
#include <string>

#include "meshvane/io/in_memory.h"
#include "meshvane/walk/convert.h"

namespace {

bool OneStartsTheOther(const std::string& a, const std::string& b) {
  return a.size() <= b.size() ? b.compare(0, a.size(), a) == 0 : a.compare(0, b.size(), b) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  meshvane::SerialRunner serial;
  const size_t width = size == 0 ? 2 : 2 + data[size - 1] % 15;
  meshvane::ShuffledRunner shuffled(width, size * 2654435761u + width);
  const meshvane::Conversion inPlace = meshvane::ConvertInMemory(data, size, true, 0, &serial);
  const meshvane::Conversion streamed =
      meshvane::ConvertInMemory(data, size, /*keepText=*/true, /*largestRead=*/1, &shuffled);
  if (inPlace.result != 0 && inPlace.result != 1) __builtin_trap();
  if (inPlace.result != streamed.result || inPlace.report != streamed.report) __builtin_trap();
  if (inPlace.result == 0 ? inPlace.data != streamed.data : !OneStartsTheOther(inPlace.data, streamed.data)) {
    __builtin_trap();
  }
  return 0;
}
