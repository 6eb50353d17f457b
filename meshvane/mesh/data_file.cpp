#include "meshvane/mesh/data_file.h"

#include <cerrno>
#include <charconv>

#include "platform/file_io.h"

namespace meshvane {
namespace {

// The table entry of `i` from that of i / 10, which is smaller and so already
// there, and the last digit: one step per entry, not one per digit.
uint64_t IndexText(const uint64_t* texts, uint32_t i) {
  if (i < 10) return ('0' + i) | (uint64_t{' '} << 8) | (uint64_t{1} << 56);
  const uint64_t prefix = texts[i / 10];
  const uint64_t length = prefix >> 56;
  const uint64_t digits = prefix & ((uint64_t{1} << (8 * length)) - 1);
  return digits | (uint64_t{'0' + i % 10} << (8 * length)) | (uint64_t{' '} << (8 * (length + 1))) |
         ((length + 1) << 56);
}

}  // namespace

TextOutput::TextOutput() : ownStorage_(std::make_unique_for_overwrite<Storage>()) {
  buffer_ = ownStorage_->text;
  indexTexts_ = ownStorage_->indexTexts;
}

TextOutput::TextOutput(Storage* storage) : buffer_(storage->text), indexTexts_(storage->indexTexts) {}

void TextOutput::AttachFd(int fd) {
  (void)earlySync_.Wait();  // of an earlier file
  used_ = 0;
  limit_ = kFirstBacked;
  written_ = 0;
  fd_ = fd;
  sink_ = nullptr;
  failed_ = false;
}

void TextOutput::AttachString(std::string* sink) {
  used_ = 0;
  limit_ = kFirstBacked;
  fd_ = -1;
  sink_ = sink;
  failed_ = false;
}

void TextOutput::AttachNothing() { AttachString(nullptr); }

void TextOutput::FillIndexTexts(uint32_t largest) {
  // Only the entries up to the largest index ever written are touched.
  for (uint32_t i = indexTextsFilled_; i <= largest; ++i) indexTexts_[i] = IndexText(indexTexts_, i);
  if (largest >= indexTextsFilled_) indexTextsFilled_ = largest + 1;
}

void TextOutput::PutUintSlow(uint32_t value) {
  if (value < kIndexTexts) {
    FillIndexTexts(value);
    PutUint(value);
    return;
  }
  auto result = std::to_chars(buffer_ + used_, buffer_ + kBufferSize, value);
  used_ = static_cast<size_t>(result.ptr - buffer_);
}

void TextOutput::PutTriangleLinesSlow(uint32_t a, uint32_t b, uint32_t c) {
  // PutUint fills the table on the way, so the next face takes the fast path.
  const uint32_t lines[2][3] = {{c, b, a}, {b, a, c}};
  for (const auto& line : lines) {
    PutUint(line[0]);
    PutChar(' ');
    PutUint(line[1]);
    PutChar(' ');
    PutUint(line[2]);
    PutChar('\n');
  }
}

void TextOutput::PutFixed6(double value) {
  Reserve(kMaxFixedText);
  used_ += FormatFixed6(value, buffer_ + used_);
}

void TextOutput::PutFixed6Lines(const double* values, size_t lines, size_t perLine) {
  Reserve(lines * perLine * kMaxFixedText);
  used_ += FormatFixed6Lines(values, lines, perLine, buffer_ + used_);
}

void TextOutput::Drain(bool last) {
  if (!last && limit_ < kBufferSize) {
    limit_ += kBackedStep;
    bufferReady_.Extend(buffer_, limit_);
    return;
  }
  if (!failed_) {
    if (fd_ >= 0) {
      failed_ = !platform::WriteAll(fd_, buffer_, used_);
      // The disk writes these bytes while the next ones are formatted. After
      // the last bytes the closing sync comes at once and does it itself.
      if (!failed_ && !last) {
        platform::StartWriteback(fd_, written_, used_);
        if (written_ + used_ >= kEarlySyncFrom) earlySync_.Start(fd_);
      }
      written_ += used_;
      if (failed_) error_ = errno;
    } else if (sink_ != nullptr) {
      sink_->append(buffer_, used_);
    }
  }
  used_ = 0;
}

bool TextOutput::Finish() {
  Drain(/*last=*/true);
  if (fd_ >= 0) {
    // A sync that failed lost data that was written: the file is not good.
    const int syncError = earlySync_.Wait();
    if (syncError != 0 && !failed_) {
      failed_ = true;
      error_ = syncError;
    }
  }
  return !failed_;
}

}  // namespace meshvane
