// Writing the data file's text on a thread of its own: while the thread
// copies one piece into the file, the conversion formats the next into the
// other half of its buffer (seam.h lets a sink keep reading a piece until
// the next Write). The copy is most of a write's cost, so the formatting no
// longer waits for it: without the thread, on the final code, the "many"
// bench input (24 MB of text) took 14-16 % longer, "twenty" (29 MB) 2-6 %,
// its positions in the hundreds 13 %, the city stand-in 4 % (interleaved
// pairs on 15 shared cores). The thread starts with the first piece that is
// not the last, so a data file written in one piece never starts it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace platform {

class WriteBehind {
 public:
  // `write(context, text, n)` runs on the thread, for one piece at a time,
  // in the order the pieces were handed over.
  using WriteCall = void (*)(void* context, const char* text, size_t n);
  WriteBehind(WriteCall write, void* context) : write_(write), context_(context) {}
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;
  // Waits for the piece in hand and ends the thread.
  ~WriteBehind();

  // Waits until the piece handed over before is written, then hands over
  // this one; false when no thread could be started, and the caller writes
  // the piece itself.
  bool Hand(const char* text, size_t n);
  // Waits until the piece handed over last is written.
  void Wait();

 private:
  void Run();
  bool StartThread();

  WriteCall write_;
  void* context_;
  std::mutex mutex_;
  std::condition_variable changed_;
  const char* text_ = nullptr;  // the piece in hand, while `pending_`
  size_t n_ = 0;
  bool pending_ = false;
  bool stopping_ = false;
  bool unavailable_ = false;  // the thread could not be started
  std::thread thread_;
};

}  // namespace platform
