/*
 * Decodes floats, raw records and names from the shared input, putting 0xFF where floats or
 * records run out of bytes.
 */
#include "meshvane/chunks/readers.h"

#include <bit>
#include <cstring>

namespace meshvane {

static_assert(std::endian::native == std::endian::little, "floats are copied as the file stores them");

float ReadFloat() {
  // Filled beforehand, so a short read leaves 0xFF in the missing bytes.
  uint8_t bytes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  (void)shared.infile.Read(bytes, sizeof bytes);
  float value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

void ReadRecords(void* records, size_t size) {
  const size_t got = shared.infile.Read(records, size);
  if (got < size) std::memset(static_cast<uint8_t*>(records) + got, 0xFF, size - got);
}

int ReadLongName() {
  shared.tempName.clear();
  for (;;) {
    int letter = shared.infile.Get();
    if (letter < 0) return kNameUnterminated;
    if (letter == 0) return shared.tempName.empty() ? kNameEmpty : kNameRead;
    // Letters beyond the limit are dropped but still consumed, so the position ends up after the
    // zero byte.
    if (shared.tempName.size() < kNameKept) shared.tempName.push_back(static_cast<char>(letter));
  }
}

}  // namespace meshvane
