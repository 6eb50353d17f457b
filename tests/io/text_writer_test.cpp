// The report's and the messages' writer: numbers as a default std::ostream
// writes them, every piece in order whatever the buffer's size, and a tied
// writer's text ahead of its own.
#include "meshvane/io/text_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "meshvane/io/in_memory.h"

namespace {

using meshvane::StringSink;
using meshvane::TextWriter;

// Every piece handed to it, in order.
class PieceSink : public meshvane::OutputSink {
 public:
  bool Write(const char* text, size_t n, bool) override {
    pieces.emplace_back(text, n);
    return true;
  }
  int Error() const override { return 0; }
  std::string All() const {
    std::string all;
    for (const std::string& piece : pieces) all += piece;
    return all;
  }
  std::vector<std::string> pieces;
};

template <typename T>
std::string ByStream(T value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

template <typename T>
std::string ByWriter(T value) {
  std::string text;
  StringSink sink(&text);
  char buffer[64];
  TextWriter writer(sink, buffer);
  writer << value;
  writer.Flush();
  return text;
}

TEST(TextWriter, WritesNumbersAsADefaultStreamDoes) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A Master Scale's float, widened, is what the report writes; the rest
  // are the edges of "%g": where it turns to exponents, rounds up a digit,
  // and the words for what is no number.
  const double doubles[] = {0.0, -0.0, 1.0, 2.5f, -3.75, 0.1f, 1.0 / 3, 123456.0, 999999.4, 999999.5, 1234567.0,
                            0.0001, 0.00001, 9.999995e-5, 1e100, -1e-300, std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::max(), inf, -inf, nan, -nan};
  for (double value : doubles) {
    SCOPED_TRACE(ByStream(value));
    EXPECT_EQ(ByWriter(value), ByStream(value));
  }
  EXPECT_EQ(ByWriter(uint32_t{0}), "0");
  EXPECT_EQ(ByWriter(std::numeric_limits<uint32_t>::max()), ByStream(std::numeric_limits<uint32_t>::max()));
  EXPECT_EQ(ByWriter(std::numeric_limits<uint64_t>::max()), ByStream(std::numeric_limits<uint64_t>::max()));
  EXPECT_EQ(ByWriter(std::numeric_limits<int>::min()), ByStream(std::numeric_limits<int>::min()));
  EXPECT_EQ(ByWriter(-7), "-7");
  EXPECT_EQ(ByWriter('x'), "x");
  EXPECT_EQ(ByWriter(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(TextWriter, EveryPieceArrivesInOrderWhateverTheBuffer) {
  // Pieces shorter than the buffer, as long as it, longer, and empty.
  const std::vector<std::string> pieces = {"ab", "", "cdefg", "h", std::string(11, 'i'), "jk", std::string(5, 'l'), "m"};
  std::string expected;
  for (const std::string& piece : pieces) expected += piece;
  const size_t sizes[] = {0, 1, 4, 5, 6, 64};
  for (size_t size : sizes) {
    SCOPED_TRACE("a buffer of " + std::to_string(size));
    PieceSink sink;
    std::vector<char> buffer(size);
    TextWriter writer(sink, buffer);
    for (const std::string& piece : pieces) writer << piece;
    writer.Flush();
    writer.Flush();  // nothing left: no empty piece
    EXPECT_EQ(sink.All(), expected);
    for (const std::string& piece : sink.pieces) {
      EXPECT_FALSE(piece.empty());
      // Only a piece that could not fit goes past the buffer's size.
      if (piece.size() > size) {
        EXPECT_NE(std::find(pieces.begin(), pieces.end(), piece), pieces.end());
      }
    }
    // With no buffer, each piece goes at once, as it was given.
    if (size == 0) {
      EXPECT_EQ(sink.pieces.size(), pieces.size() - 1);
    }
  }
}

TEST(TextWriter, ATiedWritersTextGoesFirst) {
  // Two writers to one place, as the report and the messages on a terminal.
  PieceSink place;
  char reportBuffer[64];
  TextWriter report(place, reportBuffer);
  TextWriter messages(place, {}, &report);
  report << "report 1, ";
  messages << "message 1, ";
  report << "report 2, ";
  report << "report 3, ";
  messages << "message 2";
  report.Flush();
  EXPECT_EQ(place.All(), "report 1, message 1, report 2, report 3, message 2");
}

}  // namespace
