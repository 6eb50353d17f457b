// The whole translation (walk, mesh chunks, normals, data file) on an input
// held in memory: the entry point of the tests, the fuzzer and the benchmarks.
// Uses the same process-wide state as the program, so calls must not overlap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace meshvane {

struct Conversion {
  int result = 0;      // Translate(): 0 accepted, 1 rejected
  std::string report;  // what the walk wrote to standard output
  std::string data;    // the data file's contents
};

// `size` must be below 4 GiB, as the program's inputs are. `keepText` false
// drops the report and the data file as they are written.
Conversion ConvertInMemory(const uint8_t* bytes, size_t size, bool keepText = true);

}  // namespace meshvane
