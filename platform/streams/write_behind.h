// Writing the data file's text on a thread of its own: while the thread
// copies pieces into the file, the conversion formats the next into another
// of its buffers (seam.h lets a sink keep reading the pieces it holds). Up
// to three pieces may wait in hand (the caller says how many), so that the
// thread has work
// while the conversion computes a mesh's normals or hands a round of pieces
// over: with one, the "twenty" bench input took 29.5 ms instead of 21.4
// and "big" 212 ms instead of 194 (three cores, the data file in tmpfs).
// One thread writes, in order: pieces written at their offsets from several
// threads do not go faster, as buffered writes to one file take its inode
// lock (1 GiB in 512 KiB pwrites took 254 ms from one thread on ext4,
// 270-330 ms from two or three). The copy is most of a write's cost, so the formatting no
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

  // The pieces that may be in hand at once.
  static constexpr size_t kInHand = 3;

  // Waits until fewer than `most` pieces (at most kInHand) are in hand, then
  // hands over this one; false when no thread could be started, and the
  // caller writes the piece itself.
  bool Hand(const char* text, size_t n, size_t most = kInHand);
  // Waits until every piece handed over is written.
  void Wait();

 private:
  void Run();
  bool StartThread();

  WriteCall write_;
  void* context_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // The pieces in hand, in order from `first_`, `inHand_` of them.
  const char* texts_[kInHand] = {};
  size_t sizes_[kInHand] = {};
  size_t first_ = 0;
  size_t inHand_ = 0;
  bool stopping_ = false;
  bool unavailable_ = false;  // the thread could not be started
  std::thread thread_;
};

}  // namespace platform
