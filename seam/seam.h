// The conversion's only view of the world outside it: the bytes of the input,
// a place for the text of the data file, a hint about the memory a mesh is
// about to fill, and a way to run independent jobs at once. platform/
// implements them over files, the kernel and threads; the tests and the
// fuzzer over memory, one job after another (in_memory.h). Nothing here
// knows how.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace meshvane {

struct ReadResult {
  size_t bytes = 0;  // bytes read
  int error = 0;     // the system's code of the read that failed; 0 when it met the end
};

class InputSource {
 public:
  virtual ~InputSource() = default;
  // The input's length, measured once: the walk ends there.
  virtual uint64_t Size() const = 0;
  // The whole input, when it is in memory already; nullptr to be read.
  virtual const uint8_t* Contents() const { return nullptr; }
  // Reads up to `n` bytes at `offset`. Fewer than `n` bytes means the end of
  // the input (error 0) or a failed read.
  virtual ReadResult ReadAt(void* dst, size_t n, uint64_t offset) = 0;
  // The most the stream asks for in one read: a source can make it read
  // through a smaller buffer than its own (the tests use one byte).
  virtual size_t LargestRead() const { return SIZE_MAX; }
};

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Takes the next `n` bytes of text; false once anything failed (Error()).
  // `last` marks the final piece. The sink may go on reading `text` until
  // PiecesHeld() more Write()s, or Finish(), have returned: the caller fills
  // other buffers meanwhile.
  [[nodiscard]] virtual bool Write(const char* text, size_t n, bool last) = 0;
  // How many of the pieces it took the sink may still be reading once a
  // Write() has returned: 0 when it is done with each piece by then. At
  // most kMostPiecesHeld; it may grow from one Write() to the next, and the
  // caller then gives it more buffers in turn.
  virtual size_t PiecesHeld() const { return 0; }
  static constexpr size_t kMostPiecesHeld = 3;
  // After the last piece: whatever the sink still does with the text (a
  // sync it started) is over; false when any of it failed.
  [[nodiscard]] virtual bool Finish() { return Error() == 0; }
  // The system's code of the first failure, 0 if none.
  virtual int Error() const = 0;
};

// Where the conversion keeps its large memory, one block that the core
// hands to the backing: the buffers in [begin, begin + tablesFrom), the
// tables from there to `used`. `begin` is aligned to 2 MiB.
struct MemorySpans {
  char* begin = nullptr;
  size_t tablesFrom = 0;
  size_t used = 0;
  void* input = nullptr;  // the input buffer and its size
  size_t inputSize = 0;
  void* text = nullptr;  // the text buffer and its size
  size_t textSize = 0;
  // Each table's start and the bytes one vertex or one face takes in it.
  struct Table {
    void* begin = nullptr;
    size_t perVertex = 0;
    size_t perFace = 0;
  };
  static constexpr size_t kTables = 5;
  Table tables[kTables];
};

class MemoryBacking {
 public:
  virtual ~MemoryBacking() = default;
  // A mesh of `vertices` vertices and `faces` faces is about to fill the
  // tables and the text buffer: a chance to back their pages at once. Only
  // a hint; the conversion is the same without it.
  virtual void PrepareFor(uint32_t vertices, uint32_t faces) = 0;
};

// Runs independent jobs, as many at once as it can. The conversion hands it
// the parts of a large mesh (ranges of normals, pieces of text); the jobs
// share nothing they write.
class TaskRunner {
 public:
  using Job = void (*)(void* context, size_t index);
  virtual ~TaskRunner() = default;
  // How many jobs may run at once; 1 when they run one after the other.
  virtual size_t Width() const = 0;
  // Runs job(context, i) once for every i in [0, n), in any order and on any
  // of its threads, and returns when all have ended: what they wrote is
  // then seen by the caller.
  virtual void Run(size_t n, Job job, void* context) = 0;
};

}  // namespace meshvane
