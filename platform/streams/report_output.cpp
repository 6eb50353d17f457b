#include "platform/streams/report_output.h"

#include <cerrno>

#include "platform/file_io.h"

namespace platform {

void DescriptorOutput::Drain() {
  const auto n = static_cast<size_t>(pptr() - pbase());
  if (n > 0 && error_ == 0 && !WriteAll(fd_, pbase(), n)) error_ = errno != 0 ? errno : EIO;
  setp(buffer_, buffer_ + sizeof buffer_);
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type c) {
  Drain();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int DescriptorOutput::sync() {
  Drain();
  return 0;
}

}  // namespace platform
