#include "meshvane/io/line_pieces.h"

namespace meshvane {
namespace {

void PutLinesInTurn(TextOutput& out, uint32_t first, uint32_t end, const LineFormat& format) {
  uint32_t item = first;
  while (item < end) {
    char* at = out.Reserve(format.stepRoom);
    out.Commit(format.put(format.context, item, end, at, at + out.Room(), &item));
  }
}

constexpr size_t kMostPieces = 32;  // in a round

// One round: piece k holds items [first + k * perPiece, ...) up to `end`,
// formatted into buffer k of the round's half of the buffers.
struct Round {
  char* buffers = nullptr;
  uint32_t first = 0;
  uint32_t end = 0;
  uint32_t perPiece = 0;
  size_t pieces = 0;
  char* ends[kMostPieces] = {};     // the end of each piece's text
  uint32_t nexts[kMostPieces] = {};  // the first item each piece left out

  uint32_t First(size_t k) const { return first + static_cast<uint32_t>(k) * perPiece; }
  uint32_t End(size_t k) const { return end - First(k) < perPiece ? end : First(k) + perPiece; }
};

// The jobs of one run: the pieces of `formatting`, and the hand-over of
// `handing` (the round before, if any) to the writer, as one job more. The
// two rounds use different buffers, and only the hand-over touches the
// writer, so the jobs share nothing they write. The pieces are copied into
// the writer's buffers, whose writes stay whole: handed to the sink as they
// are, in writes of a piece each, the "big" bench input took 30 % longer.
struct Run {
  TextOutput* out;
  const LineFormat* format;
  size_t bufferSize;
  Round* formatting;
  const Round* handing;
};

void FormatPiece(const Run& run, size_t k) {
  const Round& round = *run.formatting;
  char* const begin = round.buffers + k * run.bufferSize;
  run.formatting->ends[k] = run.format->put(run.format->context, round.First(k), round.End(k), begin,
                                            begin + run.bufferSize, &run.formatting->nexts[k]);
}

// The pieces in order, each followed by the items it left out.
void HandOver(const Run& run) {
  const Round& round = *run.handing;
  for (size_t k = 0; k < round.pieces; ++k) {
    const char* begin = round.buffers + k * run.bufferSize;
    run.out->PutText(begin, static_cast<size_t>(round.ends[k] - begin));
    PutLinesInTurn(*run.out, round.nexts[k], round.End(k), *run.format);
  }
}

void RunJob(void* context, size_t index) {
  const Run& run = *static_cast<const Run*>(context);
  if (run.formatting != nullptr && index < run.formatting->pieces) return FormatPiece(run, index);
  HandOver(run);
}

}  // namespace

void PutLines(TextOutput& out, uint32_t count, const LineFormat& format, TaskRunner* runner,
              const PieceBuffers& buffers) {
  const size_t width = runner != nullptr ? runner->Width() : 1;
  const size_t room = buffers.size - format.stepRoom;  // a piece's text, surely
  if (width < 2 || buffers.count < 4 || static_cast<uint64_t>(count) * format.guessedBytes <= 2 * room) {
    PutLinesInTurn(out, 0, count, format);
    return;
  }
  // Two pieces for each job that runs at once, so one slow job does not hold
  // the run up (four took the "twenty" input 13.3 ms in memory on three
  // cores, two 11.9 ms); each round in its half of the buffers.
  size_t pieces = 2 * width;
  if (pieces > buffers.count / 2) pieces = buffers.count / 2;
  if (pieces > kMostPieces) pieces = kMostPieces;
  Round rounds[2];
  for (size_t r = 0; r < 2; ++r) rounds[r].buffers = buffers.begin + r * pieces * buffers.size;
  uint64_t perItem = format.guessedBytes;  // bytes, as seen so far
  uint32_t next = 0;                       // the first item of the next round
  const Round* handing = nullptr;
  for (size_t turn = 0; next < count || handing != nullptr; ++turn) {
    Round* formatting = nullptr;
    // Once a write failed the text goes nowhere: not formatted for nothing.
    if (next < count && !out.Failed()) {
      formatting = &rounds[turn % 2];
      // An eighth more than the items took so far, so that pieces rarely
      // leave items out.
      const uint64_t perPiece = room / (perItem + perItem / 8 + 1);
      formatting->perPiece = perPiece == 0 ? 1 : perPiece > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(perPiece);
      const uint64_t left = count - next;
      const uint64_t needed = (left + formatting->perPiece - 1) / formatting->perPiece;
      formatting->pieces = needed < pieces ? static_cast<size_t>(needed) : pieces;
      formatting->first = next;
      formatting->end = left <= uint64_t{formatting->perPiece} * formatting->pieces
                            ? count
                            : next + formatting->perPiece * static_cast<uint32_t>(formatting->pieces);
      next = formatting->end;
    } else {
      next = count;
    }
    Run run{&out, &format, buffers.size, formatting, handing};
    const size_t jobs = (formatting != nullptr ? formatting->pieces : 0) + (handing != nullptr ? 1 : 0);
    runner->Run(jobs, RunJob, &run);
    if (formatting != nullptr) {
      uint64_t bytes = 0, items = 0;
      for (size_t k = 0; k < formatting->pieces; ++k) {
        bytes += static_cast<uint64_t>(formatting->ends[k] - (formatting->buffers + k * buffers.size));
        items += formatting->nexts[k] - formatting->First(k);
      }
      if (items > 0) perItem = bytes / items;
    }
    handing = formatting;
  }
}

}  // namespace meshvane
