/*
 * Serves reads from a window of bytes, bufStart_ and bufLen_, that is either the whole input in
 * place or the last piece loaded. The slow paths run when the window does not hold what is asked
 * for, and call Refill() to move it to pos_.
 */
#include "meshvane/io/input_stream.h"

namespace meshvane {

void InputStream::Open(InputSource& source) {
  Close();
  size_ = source.Size();
  if (const uint8_t* bytes = source.Contents()) {
    buf_ = bytes;
    bufLen_ = size_;
    return;
  }
  source_ = &source;
  chunk_ = source.LargestRead() < kBufferSize ? source.LargestRead() : kBufferSize;
  // A piece of 0 bytes would make Refill() ask for nothing and end the input early without marking
  // a failure.
  if (chunk_ == 0) chunk_ = 1;
  buf_ = storage_;
}

void InputStream::Close() {
  source_ = nullptr;
  buf_ = nullptr;
  bufStart_ = bufLen_ = pos_ = size_ = 0;
  failed_ = false;
  readError_ = 0;
}

std::string InputStream::ReadFailure() const {
  if (!failed_) return "";
  return readError_ != 0 ? std::strerror(readError_) : "the file became shorter while it was read";
}

bool InputStream::Refill() {
  if (source_ == nullptr || failed_ || pos_ >= size_) return false;
  uint64_t want = size_ - pos_;
  if (want > chunk_) want = chunk_;
  const ReadResult got = source_->ReadAt(storage_, static_cast<size_t>(want), pos_);
  bufStart_ = pos_;
  bufLen_ = got.bytes;
  if (got.bytes < want) {
    // The bytes that did arrive stay readable; nothing after them is read,
    // and the size stays the one measured at the start.
    failed_ = true;
    readError_ = got.error;
  }
  return got.bytes > 0;
}

int InputStream::GetSlow() {
  if (pos_ >= size_ || !Refill()) return -1;
  // Refill() put pos_ at the window's start with at least one byte, so Get() does not come back
  // here.
  return Get();
}

size_t InputStream::ReadSlow(void* dst, size_t n) {
  auto* out = static_cast<uint8_t*>(dst);
  size_t done = 0;
  while (done < n && pos_ < size_) {
    // Wraps to a huge value after a seek back before the window (pos_ 10, bufStart_ 100), which
    // forces a refill.
    uint64_t inBuffer = pos_ - bufStart_;
    if (inBuffer >= bufLen_) {
      if (!Refill()) break;
      continue;
    }
    uint64_t take = bufLen_ - inBuffer;
    if (take > n - done) take = n - done;
    std::memcpy(out + done, buf_ + inBuffer, static_cast<size_t>(take));
    done += static_cast<size_t>(take);
    pos_ += take;
  }
  return done;
}

}  // namespace meshvane
