// Text made of many lines that each depend only on their own item (a vertex,
// a face), written through a TextOutput either in one run or, for a large
// text and a runner that works on several jobs at once, in pieces: each job
// formats a run of items into a buffer of its own, and the pieces are then
// handed to the writer in order, so the text is the same byte for byte.
// A piece whose items did not fit its buffer (numbers longer than guessed)
// has the rest of its items written after it, before the next piece.
#pragma once

#include <cstddef>
#include <cstdint>

#include "meshvane/io/text_output.h"
#include "seam/seam.h"

namespace meshvane {

struct LineFormat {
  // Writes the lines of items [first, end) from `at` on, as many as fit: it
  // goes on while at least `stepRoom` bytes remain before `limit`. Returns
  // the end of the text and sets `*next` to the first item not written.
  char* (*put)(const void* context, uint32_t first, uint32_t end, char* at, const char* limit, uint32_t* next);
  const void* context;
  size_t stepRoom;      // the most one step of `put` writes, with its slack
  size_t guessedBytes;  // the usual text of one item, to size the first pieces
};

// Where the pieces are formatted: `count` buffers of `size` bytes each.
struct PieceBuffers {
  char* begin;
  size_t size;
  size_t count;
};

// Writes the lines of items [0, count) to `out`; in pieces on `runner`
// (which may be null) when it runs more than one job at once and the text
// fills more than two pieces, as guessed.
void PutLines(TextOutput& out, uint32_t count, const LineFormat& format, TaskRunner* runner,
              const PieceBuffers& buffers);

}  // namespace meshvane
