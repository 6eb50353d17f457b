// The conversion's input over an open regular file: reads at an offset, each
// retried when interrupted or short (file_io.h).
#pragma once

#include <cstdint>

#include "seam/seam.h"

namespace platform {

class FileSource : public meshvane::InputSource {
 public:
  // Takes over `fd`, a regular file of `size` bytes (OpenInputFile).
  FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  ~FileSource() override { (void)Close(); }

  uint64_t Size() const override { return size_; }
  meshvane::ReadResult ReadAt(void* dst, size_t n, uint64_t offset) override;

  // Closes the file; false when closing reported an error.
  [[nodiscard]] bool Close();

 private:
  int fd_;
  uint64_t size_;
};

}  // namespace platform
