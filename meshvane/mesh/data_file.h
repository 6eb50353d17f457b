// The writer behind `outfile` (conversion_state.h), the teapot data file
// being written: a fixed buffer of 1 MiB drained into a file descriptor or a
// string when it is full and at the end. It is backed as it fills, 64 KiB
// at a time, so a small file touches only the memory its text needs, and
// every file gets the fewest writes: each write
// costs the file system more than the bytes it copies. The disk starts on
// each 1 MiB at once, and from 4 MiB on a data sync of what is written runs
// in the background (one at a time), so the closing fsync flushes little. Numbers
// come out exactly as printf's "%d" and "%f" would (number_format.h). A
// failed write or background sync is remembered; the writes after it are
// dropped and Finish() reports it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

#include "meshvane/mesh/number_format.h"
#include "platform/background_sync.h"
#include "platform/memory.h"

namespace meshvane {

class TextOutput {
 public:
  static constexpr size_t kBufferSize = 1 << 20;
  static constexpr uint32_t kIndexTexts = 65536;
  // The writer's memory: the text not yet drained, and the table of index
  // texts (see indexTexts_).
  struct Storage {
    char text[kBufferSize];
    uint64_t indexTexts[kIndexTexts];
  };

  // With storage of its own.
  TextOutput();
  // With `storage`, which must outlive the writer.
  explicit TextOutput(Storage* storage);
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;

  // Writes to `fd`, which the caller owns and closes.
  void AttachFd(int fd);
  // Appends to `*sink`.
  void AttachString(std::string* sink);
  // Drops everything written.
  void AttachNothing();

  void PutChar(char c) {
    if (used_ == limit_) Drain();
    buffer_[used_++] = c;
  }

  // "%d" of a non-negative value. The values a mesh's triangle lines need
  // (below 65536) come from a table of their texts.
  void PutUint(uint32_t value) {
    Reserve(kMaxUintText);
    if (value < indexTextsFilled_) {
      const uint64_t text = indexTexts_[value];
      std::memcpy(buffer_ + used_, &text, 8);
      used_ += text >> 56;
    } else {
      PutUintSlow(value);
    }
  }

  // The two triangle lines of each of `count` faces (anything with corners
  // A, B and C), "%d %d %d\n" of C, B, A and then of B, A, C.
  template <class Face>
  void PutTriangleLines(const Face* faces, size_t count);

  void PutFixed6(double value);  // "%f"
  // `lines` lines of `perLine` values, one after the other in `values`: "%f"
  // each, separated by spaces, each line ended by a line feed.
  void PutFixed6Lines(const double* values, size_t lines, size_t perLine);

  // Drains the buffer; false if any write so far failed.
  [[nodiscard]] bool Finish();
  // errno of the first failed write.
  int error() const { return error_; }

 private:
  // The buffer is backed 64 KiB at a time as the text reaches the end of
  // what is backed.
  static constexpr size_t kBackedStep = 1 << 16;
  static constexpr size_t kFirstBacked = kBackedStep;
  // Below this much written, syncing early measured no better than not.
  static constexpr uint64_t kEarlySyncFrom = uint64_t{4} << 20;
  static constexpr size_t kMaxUintText = 10;

  void Reserve(size_t n) {
    if (limit_ - used_ < n) Drain();
  }
  // Called when the buffer's backed part is full: backs the next step, or
  // writes it out once it is all backed; `last` (Finish) writes it out.
  void Drain(bool last = false);
  void PutUintSlow(uint32_t value);
  void PutTriangleLinesSlow(uint32_t a, uint32_t b, uint32_t c);

  // Fills the table of index texts up to `largest` (below kIndexTexts).
  void FillIndexTexts(uint32_t largest);

  // Room the two lines of a face with corners below kIndexTexts can take,
  // with the slack of their 8-byte stores.
  static constexpr size_t kMaxFaceText = 2 * 3 * 6 + 8;

  // The two lines of a face from the table entries of its corners; each
  // entry's digits are followed by a space, and the last space of a line
  // becomes its line feed. Both lines have the same length, so every store's
  // place comes from the three lengths, not from the store before it.
  static char* PutFaceLines(uint64_t a, uint64_t b, uint64_t c, char* at) {
    const uint64_t la = a >> 56, lb = b >> 56, lc = c >> 56;
    const uint64_t line = la + lb + lc + 3;
    std::memcpy(at, &c, 8);
    std::memcpy(at + lc + 1, &b, 8);
    std::memcpy(at + lc + lb + 2, &a, 8);
    at[line - 1] = '\n';
    char* second = at + line;
    std::memcpy(second, &b, 8);
    std::memcpy(second + lb + 1, &a, 8);
    std::memcpy(second + lb + la + 2, &c, 8);
    second[line - 1] = '\n';
    return second + line;
  }

  std::unique_ptr<Storage> ownStorage_;
  char* buffer_;
  size_t used_ = 0;
  // The part of the buffer backed so far; reaching it backs the next step,
  // or, once the whole buffer is, drains it.
  size_t limit_ = kFirstBacked;
  platform::PreparedPrefix bufferReady_;
  // Syncs what is written while the rest is formatted: the closing fsync
  // then flushes only the last part from the disk's cache.
  platform::BackgroundSync earlySync_;
  int fd_ = -1;
  uint64_t written_ = 0;  // bytes written to fd_ so far
  std::string* sink_ = nullptr;
  bool failed_ = false;
  // Entry i: the digits of i from the lowest byte up and a space, the number
  // of digits in the highest byte. Filled on demand, up to the largest value
  // asked for so far.
  uint64_t* indexTexts_;
  uint32_t indexTextsFilled_ = 0;
  int error_ = 0;
};

template <class Face>
void TextOutput::PutTriangleLines(const Face* faces, size_t count) {
  // Every corner's text in the table first, so the loop needs no check.
  uint32_t largest = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t most = faces[i].A > faces[i].B ? faces[i].A : faces[i].B;
    largest = most > largest ? most : largest;
    largest = faces[i].C > largest ? faces[i].C : largest;
  }
  if (largest >= kIndexTexts) {
    for (size_t i = 0; i < count; ++i) PutTriangleLinesSlow(faces[i].A, faces[i].B, faces[i].C);
    return;
  }
  if (count > 0 && largest >= indexTextsFilled_) FillIndexTexts(largest);
  size_t i = 0;
  while (i < count) {
    Reserve(kMaxFaceText);
    // As many faces as the backed part of the buffer surely holds, with the
    // buffer and the table in locals: stores through `at` could otherwise
    // be taken to change them.
    const size_t fit = (limit_ - used_) / kMaxFaceText;
    const size_t end = count - i < fit ? count : i + fit;
    const uint64_t* texts = indexTexts_;
    char* at = buffer_ + used_;
    for (; i < end; ++i) at = PutFaceLines(texts[faces[i].A], texts[faces[i].B], texts[faces[i].C], at);
    used_ = static_cast<size_t>(at - buffer_);
  }
}

}  // namespace meshvane
