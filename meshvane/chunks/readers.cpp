#include "meshvane/chunks/readers.h"

#include <bit>
#include <cstring>

namespace meshvane {

static_assert(std::endian::native == std::endian::little, "floats are copied as the file stores them");

InputStream infile;
std::string tempName;

float ReadFloat() {
  uint8_t bytes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  (void)infile.Read(bytes, sizeof bytes);
  float value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

int ReadLongName() {
  tempName.clear();
  for (;;) {
    int letter = infile.Get();
    if (letter < 0) return kNameUnterminated;
    if (letter == 0) return tempName.empty() ? kNameEmpty : kNameRead;
    if (tempName.size() < kNameKept) tempName.push_back(static_cast<char>(letter));
  }
}

}  // namespace meshvane
