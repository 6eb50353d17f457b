/*
 * Writes only while no error is stored; EIO replaces an errno of 0, so a failure never reads as
 * success.
 */
#include "platform/streams/report_output.h"

#include <cerrno>

#include "platform/file_io.h"

namespace platform {

bool DescriptorOutput::Write(const char* text, size_t n, bool) {
  if (n > 0 && error_ == 0 && !WriteAll(fd_, text, n)) error_ = errno != 0 ? errno : EIO;
  return error_ == 0;
}

}  // namespace platform
