// `outfile`, the teapot data file being written: a fixed buffer drained into
// a file descriptor or a string. Numbers come out exactly as printf's "%d"
// and "%f" would (number_format.h). A failed write is remembered; the writes
// after it are dropped and Finish() reports it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "meshvane/mesh/number_format.h"

namespace meshvane {

class TextOutput {
 public:
  // Writes to `fd`, which the caller owns and closes.
  void AttachFd(int fd);
  // Appends to `*sink`.
  void AttachString(std::string* sink);
  // Drops everything written.
  void AttachNothing();

  void PutChar(char c) {
    if (used_ == kBufferSize) Drain();
    buffer_[used_++] = c;
  }
  void PutUint(uint32_t value);   // "%d" of a non-negative value
  void PutFixed6(double value);   // "%f"

  // Drains the buffer; false if any write so far failed.
  [[nodiscard]] bool Finish();

 private:
  void Reserve(size_t n) {
    if (kBufferSize - used_ < n) Drain();
  }
  void Drain();

  static constexpr size_t kBufferSize = 1 << 16;
  char buffer_[kBufferSize];
  size_t used_ = 0;
  int fd_ = -1;
  std::string* sink_ = nullptr;
  bool failed_ = false;
};

extern TextOutput outfile;

}  // namespace meshvane
