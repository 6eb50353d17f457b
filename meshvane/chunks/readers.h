// The little-endian readers over the shared input `infile`, through which the
// walk and the mesh handlers take every byte of the 3DS input (Convert() only
// peeks at the first identifier before the walk), and Remaining(), the
// cut-off check beside them. No reader reports the end of the input: past the end every byte reads
// as 0xFF. Code that must not take that filler for data asks Remaining() first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "meshvane/state/conversion_state.h"

namespace meshvane {

// Bytes between the read position and the end of the input (`fileSize`); 0 at
// or past the end.
inline uint64_t Remaining() {
  const uint64_t position = shared.infile.Tell();
  return position < shared.fileSize ? shared.fileSize - position : 0;
}

inline uint8_t ReadChar() { return static_cast<uint8_t>(shared.infile.Get()); }

// Unsigned 16-bit, low byte first; 0 to 65535.
inline uint32_t ReadInt() {
  uint32_t low = ReadChar();
  return low | (static_cast<uint32_t>(ReadChar()) << 8);
}

// Unsigned 32-bit: the low 16-bit half first.
inline uint32_t ReadLong() {
  uint32_t low = ReadInt();
  uint32_t high = ReadInt();
  return (high << 16) + low;
}

// IEEE 754 single precision, little-endian as the host. Bytes missing at the
// end of the input read as 0xFF, like every other byte there.
float ReadFloat();

// Copies the next `size` bytes to `records` as they stand, for the mesh
// tables to decode in place. Bytes missing at the end of the input read as
// 0xFF, as through the readers above.
void ReadRecords(void* records, size_t size);

inline constexpr int kNameRead = 0;
inline constexpr int kNameEmpty = -1;
// The input ended before the terminating zero byte; `tempName` holds the
// bytes that were there.
inline constexpr int kNameUnterminated = -2;

// The most of a name `tempName` keeps: memory stays the same for any input.
inline constexpr size_t kNameKept = 4096;

// Reads a zero-terminated name of any length, keeps its first kNameKept bytes
// in `tempName` and leaves the position right after the zero byte. Returns
// kNameRead, kNameEmpty (first byte zero: one byte consumed, `tempName`
// empty) or kNameUnterminated.
int ReadLongName();

}  // namespace meshvane
