// Standard output for the report: buffered writes to a descriptor that
// remember the first failure with its errno, so that a report that could not
// be written in full (a pipe whose reader left, a full disk: /dev/full had
// given status 0 and no word) fails the run with its reason. The report goes
// on being "written" after a failure, so the conversion itself is not cut
// short.
#pragma once

#include <streambuf>

namespace platform {

class DescriptorOutput : public std::streambuf {
 public:
  explicit DescriptorOutput(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
  DescriptorOutput(const DescriptorOutput&) = delete;
  DescriptorOutput& operator=(const DescriptorOutput&) = delete;
  ~DescriptorOutput() override { (void)sync(); }

  // The errno of the first write that failed; 0 when every one succeeded.
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  void Drain();

  int fd_;
  int error_ = 0;
  char buffer_[1 << 13];
};

}  // namespace platform
