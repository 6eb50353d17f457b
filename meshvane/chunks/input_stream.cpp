/*
 * Serves bytes by absolute position through one window: buf_ holds the bufLen_ input bytes from
 * bufStart_. Memory input is a single window over the whole block, while a file starts with an
 * empty one that Refill() loads at pos_ whenever Get() or Read() misses it.
 */
#include "meshvane/chunks/input_stream.h"

#include "platform/file_io.h"

namespace meshvane {

void InputStream::OpenMemory(const uint8_t* data, size_t size) {
  (void)Close();
  buf_ = data;
  bufStart_ = 0;
  bufLen_ = size;
  pos_ = 0;
  size_ = size;
}

void InputStream::OpenFile(int fd, uint64_t size) {
  (void)Close();
  // Close() leaves storage_ in place, so later files reuse the same buffer.
  if (storage_ == nullptr) {
    ownStorage_ = std::make_unique_for_overwrite<uint8_t[]>(kBufferSize);
    storage_ = ownStorage_.get();
  }
  storageReady_.Extend(storage_, size < kBufferSize ? static_cast<size_t>(size) : kBufferSize);
  fd_ = fd;
  buf_ = storage_;
  bufStart_ = 0;
  bufLen_ = 0;
  pos_ = 0;
  size_ = size;
}

bool InputStream::Close() {
  bool ok = true;
  if (fd_ >= 0) ok = platform::CloseFd(fd_);
  fd_ = -1;
  buf_ = nullptr;
  bufStart_ = bufLen_ = pos_ = size_ = 0;
  failed_ = false;
  readError_ = 0;
  return ok;
}

std::string InputStream::ReadFailure() const {
  if (!failed_) return "";
  return readError_ != 0 ? std::strerror(readError_) : "the file became shorter while it was read";
}

bool InputStream::Refill() {
  // Memory input has no descriptor, so a miss there is simply the end.
  if (fd_ < 0 || failed_ || pos_ >= size_) return false;
  uint64_t want = size_ - pos_;
  if (want > kBufferSize) want = kBufferSize;
  const platform::ReadResult got = platform::ReadAt(fd_, storage_, static_cast<size_t>(want), pos_);
  bufStart_ = pos_;
  bufLen_ = got.bytes;
  if (got.bytes < want) {
    // The bytes that did arrive stay readable; nothing after them is read,
    // and the size stays the one measured at the start.
    failed_ = true;
    readError_ = got.error;
  }
  // A short read that brought some bytes still succeeds; failed_ then stops the next refill.
  return got.bytes > 0;
}

int InputStream::GetSlow() {
  if (pos_ >= size_ || !Refill()) return -1;
  // The refilled window starts at pos_ and isn't empty, so Get() finds its byte without coming
  // back here.
  return Get();
}

size_t InputStream::ReadSlow(void* dst, size_t n) {
  auto* out = static_cast<uint8_t*>(dst);
  size_t done = 0;
  while (done < n && pos_ < size_) {
    // Wraps to a huge value after a seek to before bufStart_, so the one comparison below catches
    // misses on both sides.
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
