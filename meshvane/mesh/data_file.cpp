#include "meshvane/mesh/data_file.h"

#include <charconv>
#include <cstring>

#include "meshvane/io/line_pieces.h"
#include "meshvane/io/number_format.h"

namespace meshvane {
namespace {

// Room for "%d" of a 32-bit value.
constexpr size_t kMaxCountText = 10;

// Entry i of memory.indexTexts: the digits of i from the lowest byte up and
// a space, the number of digits in the highest byte. Filled on demand, up to
// the largest corner written so far.
uint32_t indexTextsFilled = 0;

// The table entry of `i` from that of i / 10, which is smaller and so already
// there, and the last digit: one step per entry, not one per digit.
uint64_t IndexText(const uint64_t* texts, uint32_t i) {
  if (i < 10) return ('0' + i) | (uint64_t{' '} << 8) | (uint64_t{1} << 56);
  const uint64_t prefix = texts[i / 10];
  const uint64_t length = prefix >> 56;
  const uint64_t digits = prefix & ((uint64_t{1} << (8 * length)) - 1);
  return digits | (uint64_t{'0' + i % 10} << (8 * length)) | (uint64_t{' '} << (8 * (length + 1))) |
         ((length + 1) << 56);
}

void FillIndexTexts(uint32_t largest) {
  uint64_t* const texts = memory.indexTexts;
  for (uint32_t i = indexTextsFilled; i <= largest; ++i) texts[i] = IndexText(texts, i);
  if (largest >= indexTextsFilled) indexTextsFilled = largest + 1;
}

// Room the two lines of a face take, with the slack of their 8-byte stores.
constexpr size_t kMaxFaceText = 2 * 3 * 6 + 8;

// The two lines of a face from the table entries of its corners; each
// entry's digits are followed by a space, and the last space of a line
// becomes its line feed. Both lines have the same length, so every store's
// place comes from the three lengths, not from the store before it.
inline char* PutFaceLines(uint64_t a, uint64_t b, uint64_t c, char* at) {
  const uint64_t la = a >> 56, lb = b >> 56, lc = c >> 56;
  const uint64_t line = la + lb + lc + 3;
  std::memcpy(at, &c, 8);
  std::memcpy(at + lc + 1, &b, 8);
  std::memcpy(at + lc + lb + 2, &a, 8);
  at[line - 1] = '\n';
  char* second = at + line;
  std::memcpy(second, &b, 8);
  std::memcpy(second + lb + 1, &a, 8);
  std::memcpy(second + lb + la + 2, &c, 8);
  second[line - 1] = '\n';
  return second + line;
}

// A face range's lines, as many as fit before `limit`, with the place in a
// local: stores through a pointer the caller holds could otherwise be taken
// to change it.
char* PutFaceRange(const void* context, uint32_t first, uint32_t end, char* at, const char* limit, uint32_t* next) {
  const auto* faces = static_cast<const Triangle*>(context);
  const uint64_t* const texts = memory.indexTexts;
  const size_t fit = static_cast<size_t>(limit - at) / kMaxFaceText;
  const uint32_t stop = end - first < fit ? end : first + static_cast<uint32_t>(fit);
  uint32_t i = first;
  for (; i < stop; ++i) at = PutFaceLines(texts[faces[i].A], texts[faces[i].B], texts[faces[i].C], at);
  *next = i;
  return at;
}

struct VertexText {
  const Point3D* positions;
  const Vector* normals;
};

// Two lines at a time: the AVX2 formatter takes its numbers four by four,
// and twelve are three full groups.
constexpr uint32_t kLinesAtOnce = 2;
constexpr size_t kPerLine = 6;
constexpr size_t kVertexStepRoom = kLinesAtOnce * kPerLine * kMaxFixedText;

char* PutVertexRange(const void* context, uint32_t first, uint32_t end, char* at, const char* limit,
                     uint32_t* next) {
  const auto& text = *static_cast<const VertexText*>(context);
  uint32_t i = first;
  while (i < end && static_cast<size_t>(limit - at) >= kVertexStepRoom) {
    const uint32_t lines = end - i < kLinesAtOnce ? end - i : kLinesAtOnce;
    double numbers[kPerLine * kLinesAtOnce];
    for (uint32_t line = 0; line < lines; ++line) {
      const Point3D& position = text.positions[i + line];
      const Vector& normal = text.normals[i + line];
      double* to = numbers + kPerLine * line;
      to[0] = position.X;
      to[1] = position.Y;
      to[2] = position.Z;
      to[3] = normal.X;
      to[4] = normal.Y;
      to[5] = normal.Z;
    }
    at += FormatFixed6Lines(numbers, lines, kPerLine, at);
    i += lines;
  }
  *next = i;
  return at;
}

// What the lines of a vertex and of a face usually take: a vertex of
// numbers below ten with a unit normal, a face of five-digit corners.
constexpr size_t kUsualVertexText = 56;
constexpr size_t kUsualFaceText = 36;

PieceBuffers PieceSpace() { return PieceBuffers{memory.pieces[0], kPieceSize, kPieces}; }

void PutCount(TextOutput& out, uint32_t value) {
  char* at = out.Reserve(kMaxCountText);
  out.Commit(std::to_chars(at, at + kMaxCountText, value).ptr);
  out.PutChar('\n');
}

}  // namespace

void PutVertexCountLine(TextOutput& out, uint32_t vertices) { PutCount(out, vertices); }

void PutVertexLines(TextOutput& out, const Point3D* positions, const Vector* normals, uint32_t count,
                    TaskRunner* runner) {
  const VertexText text{positions, normals};
  PutLines(out, count, LineFormat{PutVertexRange, &text, kVertexStepRoom, kUsualVertexText}, runner, PieceSpace());
}

void PutTriangleCountLine(TextOutput& out, uint32_t faces) {
  out.PutChar('\n');
  PutCount(out, 2 * faces);
}

void PutTriangleLines(TextOutput& out, const Triangle* faces, uint32_t count, TaskRunner* runner) {
  // Every corner's text in the table first, so the loop needs no check.
  uint32_t largest = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t most = faces[i].A > faces[i].B ? faces[i].A : faces[i].B;
    largest = most > largest ? most : largest;
    largest = faces[i].C > largest ? faces[i].C : largest;
  }
  if (count > 0 && largest >= indexTextsFilled) FillIndexTexts(largest);
  PutLines(out, count, LineFormat{PutFaceRange, faces, kMaxFaceText, kUsualFaceText}, runner, PieceSpace());
}

}  // namespace meshvane
