// Standard output and standard error for the report and the messages: a
// sink (seam.h) that writes each piece to a descriptor in full at once and
// remembers the first failure with its errno, so that a report that could
// not be written in full (a pipe whose reader left, a full disk: /dev/full
// had given status 0 and no word) fails the run with its reason. Pieces
// after a failure are taken and dropped, so the conversion itself is not cut
// short. The buffering is the writer's (meshvane/io/text_writer.h).
#pragma once

#include <cstddef>

#include "seam/seam.h"

namespace platform {

class DescriptorOutput : public meshvane::OutputSink {
 public:
  explicit constexpr DescriptorOutput(int fd) : fd_(fd) {}
  DescriptorOutput(const DescriptorOutput&) = delete;
  DescriptorOutput& operator=(const DescriptorOutput&) = delete;

  // Done with `text` when it returns.
  bool Write(const char* text, size_t n, bool last) override;
  // The errno of the first write that failed; 0 when every one succeeded.
  int Error() const override { return error_; }

 private:
  int fd_;
  int error_ = 0;
};

}  // namespace platform
