#include "meshvane/io/line_pieces.h"

#include <cstring>

namespace meshvane {
namespace {

void PutLinesInTurn(TextOutput& out, uint32_t first, uint32_t end, const LineFormat& format) {
  uint32_t item = first;
  while (item < end) {
    char* at = out.Reserve(format.stepRoom);
    out.Commit(format.put(format.context, item, end, at, at + out.Room(), &item));
  }
}

// The jobs of one round: piece k holds items [first + k * perPiece, ...).
struct Round {
  const LineFormat* format;
  const PieceBuffers* buffers;
  uint32_t first;
  uint32_t end;
  uint32_t perPiece;
  char* ends[64];       // the end of each piece's text
  uint32_t nexts[64];   // the first item each piece left out
};

void FormatPiece(void* context, size_t k) {
  Round& round = *static_cast<Round*>(context);
  const uint32_t first = round.first + static_cast<uint32_t>(k) * round.perPiece;
  const uint32_t end = round.end - first < round.perPiece ? round.end : first + round.perPiece;
  char* const begin = round.buffers->begin + k * round.buffers->size;
  round.ends[k] = round.format->put(round.format->context, first, end, begin, begin + round.buffers->size,
                                    &round.nexts[k]);
}

}  // namespace

void PutLines(TextOutput& out, uint32_t count, const LineFormat& format, TaskRunner* runner,
              const PieceBuffers& buffers) {
  const size_t width = runner != nullptr ? runner->Width() : 1;
  const size_t room = buffers.size - format.stepRoom;  // a piece's text, surely
  if (width < 2 || buffers.count < 2 || static_cast<uint64_t>(count) * format.guessedBytes <= room) {
    PutLinesInTurn(out, 0, count, format);
    return;
  }
  // Two pieces for each job that runs at once, so one slow job does not hold
  // the round up.
  constexpr size_t kMostPieces = sizeof(Round::ends) / sizeof(Round::ends[0]);
  size_t pieces = 2 * width;
  if (pieces > buffers.count) pieces = buffers.count;
  if (pieces > kMostPieces) pieces = kMostPieces;
  Round round{&format, &buffers, 0, count, 0, {}, {}};
  uint64_t perItem = format.guessedBytes;  // bytes, as seen so far
  // Once a write failed the text goes nowhere: not formatted for nothing.
  while (round.first < count && !out.Failed()) {
    // An eighth more than the items took so far, so that pieces rarely
    // leave items out.
    const uint64_t perPiece = room / (perItem + perItem / 8 + 1);
    round.perPiece = perPiece == 0 ? 1 : perPiece > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(perPiece);
    const uint64_t left = count - round.first;
    const uint64_t needed = (left + round.perPiece - 1) / round.perPiece;
    const size_t jobs = needed < pieces ? static_cast<size_t>(needed) : pieces;
    round.end = left <= uint64_t{round.perPiece} * jobs ? count : round.first + round.perPiece * static_cast<uint32_t>(jobs);
    runner->Run(jobs, FormatPiece, &round);
    uint64_t bytes = 0, items = 0;
    for (size_t k = 0; k < jobs; ++k) {
      const char* begin = buffers.begin + k * buffers.size;
      const size_t length = static_cast<size_t>(round.ends[k] - begin);
      out.PutText(begin, length);
      const uint32_t first = round.first + static_cast<uint32_t>(k) * round.perPiece;
      const uint32_t end = round.end - first < round.perPiece ? round.end : first + round.perPiece;
      PutLinesInTurn(out, round.nexts[k], end, format);
      bytes += length;
      items += round.nexts[k] - first;
    }
    if (items > 0) perItem = bytes / items;
    round.first = round.end;
  }
}

}  // namespace meshvane
