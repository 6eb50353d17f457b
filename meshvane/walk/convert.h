// The whole conversion (walk, mesh chunks, normals, data file) from an input
// source to an output sink, with its report: the one wiring the program, the
// in-memory path, the tests and the fuzzer share. Uses the process-wide state
// (state/conversion_state.h), so calls must not overlap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "meshvane/io/text_writer.h"
#include "seam/seam.h"

namespace meshvane {

struct Outcome {
  int result = 0;           // Translate(): 0 accepted, 1 rejected
  bool readFailed = false;  // the input could not be read in full
  std::string readFailure;  // why, when it could not
  bool written = false;     // accepted, read in full, and all the data file's text taken by the sink
  uint64_t faces = 0;       // triangles written to the data file, every mesh's
  bool mainChunkFirst = true;  // false when the first chunk is no Main Chunk (an empty input has none)
  std::string rejection;    // the warning that rejected the input, when result is 1
};

// Walks `source` (below 4 GiB), writes the report to `report` and the data
// file's text to `sink`. Only an accepted input that was read in full has its
// text finished (TextOutput::Finish): a rejected or unreadable one leaves the
// sink with whatever full buffers it took. `backing`, if given, is told of
// each mesh before the mesh fills the tables; `runner`, if given, takes a
// large mesh's normals and text in parts (the text is the same without it).
Outcome Convert(InputSource& source, OutputSink& sink, TextWriter& report, MemoryBacking* backing = nullptr,
                TaskRunner* runner = nullptr);

struct Conversion {
  int result = 0;      // Translate(): 0 accepted, 1 rejected
  std::string report;  // what the walk wrote to standard output
  std::string data;    // the data file's contents
};

// Convert() of `size` bytes held in memory (below 4 GiB), read in place, or
// streamed `largestRead` bytes at a time when that is not 0. `keepText`
// false drops the report and the data file as they are written. `runner`
// as for Convert().
Conversion ConvertInMemory(const uint8_t* bytes, size_t size, bool keepText = true, size_t largestRead = 0,
                           TaskRunner* runner = nullptr);

}  // namespace meshvane
