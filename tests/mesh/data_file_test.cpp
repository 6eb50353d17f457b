// The data file's text (mesh/data_file.h) and the buffered writer under it
// (io/text_output.h), checked against printf's texts. A writer over a small
// buffer with a guard behind it shows every text that runs past its room.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "meshvane/io/in_memory.h"
#include "meshvane/io/number_format.h"
#include "meshvane/io/text_output.h"
#include "meshvane/mesh/data_file.h"
#include "tests/support/data_file_check.h"
#include "tests/support/text_compare.h"

namespace meshvane {
namespace {

std::string Printf(const char* format, double v) {
  char text[400];
  const int n = std::snprintf(text, sizeof text, format, v);
  return std::string(text, size_t(n));
}

std::string VertexLinesByPrintf(const std::vector<Point3D>& positions, const std::vector<Vector>& normals) {
  std::string want;
  for (size_t i = 0; i < positions.size(); ++i) {
    const double numbers[6] = {positions[i].X, positions[i].Y, positions[i].Z, normals[i].X, normals[i].Y, normals[i].Z};
    for (int k = 0; k < 6; ++k) want += Printf(k < 5 ? "%f " : "%f\n", numbers[k]);
  }
  return want;
}

std::string TriangleLinesByPrintf(const std::vector<Triangle>& faces) {
  std::string want;
  for (const auto& f : faces) {
    const auto a = std::to_string(f.A), b = std::to_string(f.B), c = std::to_string(f.C);
    want += c + ' ' + b + ' ' + a + '\n' + b + ' ' + a + ' ' + c + '\n';
  }
  return want;
}

// A writer over two buffers of `size` bytes, each followed by a guard that
// no text may reach.
class GuardedWriter {
 public:
  static constexpr size_t kGuard = 64;
  explicit GuardedWriter(size_t size)
      : size_(size), bytes_(2 * (size + kGuard), kFill), out_(bytes_.data(), bytes_.data() + size + kGuard, size),
        sink_(&text_) {
    out_.Attach(sink_);
  }
  TextOutput& out() { return out_; }
  // Finishes the text; "" when the guards are whole, else where one was hit.
  std::string Finish(std::string& text) {
    EXPECT_TRUE(out_.Finish());
    text = text_;
    for (size_t half = 0; half < 2; ++half) {
      const size_t guard = half * (size_ + kGuard) + size_;
      for (size_t i = guard; i < guard + kGuard; ++i) {
        if (bytes_[i] != kFill) {
          return "the text ran " + std::to_string(i - guard + 1) + " bytes past buffer " + std::to_string(half + 1);
        }
      }
    }
    return "";
  }

 private:
  static constexpr char kFill = '\x5A';
  size_t size_;
  std::vector<char> bytes_;
  std::string text_;
  TextOutput out_;
  StringSink sink_;
};

// The smallest buffer every reserve fits in: two vertex lines of the longest
// numbers.
constexpr size_t kSmallBuffer = 2 * 6 * kMaxFixedText;

// The longest numbers of a vertex line, at every place in the buffer: each
// batch of lines must reserve all the room it takes (a batch of two lines
// with the room of one runs past the end).
TEST(DataFile, VertexLinesOfTheLongestNumbersFitAtEveryFillLevel) {
  const std::vector<Point3D> positions = {{-FLT_MAX, FLT_MAX, -FLT_MAX}, {FLT_MAX, -FLT_MAX, 0.5f}, {-0.0f, 1.0f, -FLT_MAX}};
  const std::vector<Vector> normals = {{-DBL_MAX, DBL_MAX, -DBL_MAX}, {-DBL_MAX, -DBL_MAX, -DBL_MAX}, {DBL_MAX, 0.0, -DBL_MAX}};
  const std::string lines = VertexLinesByPrintf(positions, normals);
  for (size_t fill = 0; fill <= kSmallBuffer; ++fill) {
    GuardedWriter writer(kSmallBuffer);
    for (size_t i = 0; i < fill; ++i) writer.out().PutChar('.');
    PutVertexLines(writer.out(), positions.data(), normals.data(), uint32_t(positions.size()));
    std::string text;
    ASSERT_EQ(writer.Finish(text), "") << "after " << fill << " bytes";
    ASSERT_EQ(text, std::string(fill, '.') + lines) << "after " << fill << " bytes";
  }
}

// The longest triangle lines (five-digit corners) ending at every place in
// the buffer, its very end among them: the 8-byte stores of the last face
// before a drain must stay inside the buffer.
TEST(DataFile, TriangleLinesFitAtEveryFillLevel) {
  std::vector<Triangle> faces;
  for (uint32_t i = 0; i < 300; ++i) faces.push_back({65535 - i, 10000 + i, 99999 - 40000 - i});
  const std::string lines = TriangleLinesByPrintf(faces);
  for (size_t fill = 0; fill <= kSmallBuffer; ++fill) {
    GuardedWriter writer(kSmallBuffer);
    for (size_t i = 0; i < fill; ++i) writer.out().PutChar('.');
    PutTriangleLines(writer.out(), faces.data(), uint32_t(faces.size()));
    std::string text;
    ASSERT_EQ(writer.Finish(text), "") << "after " << fill << " bytes";
    ASSERT_EQ(text, std::string(fill, '.') + lines) << "after " << fill << " bytes";
  }
}

// C B A, then B A C, through the table of index texts: a fresh table is
// filled up to the largest corner of the faces given, a later call adds to
// it, and the largest corner a 16-bit field can hold is in it.
TEST(DataFile, TriangleLinesWindCBAThenBAC) {
  const std::vector<std::vector<Triangle>> calls = {
      {{5, 9, 7}, {0, 0, 0}, {12345, 1, 65534}},
      {{65535, 0, 10}, {9, 99, 999}, {5, 9, 7}},
      {{1, 2, 3}},
      {},
  };
  std::string text;
  StringSink sink(&text);
  std::vector<char> buffer(1 << 20);
  TextOutput out(buffer.data(), buffer.data() + buffer.size() / 2, buffer.size() / 2);
  out.Attach(sink);
  std::string want;
  for (const auto& faces : calls) {
    PutTriangleLines(out, faces.data(), uint32_t(faces.size()));
    want += TriangleLinesByPrintf(faces);
  }
  EXPECT_TRUE(out.Finish());
  EXPECT_EQ(text, want);
  EXPECT_EQ(text.substr(0, 12), "7 9 5\n9 5 7\n");
}

// A mesh's worth of faces runs across the drains of a full-size buffer;
// every length of index text meets every other.
TEST(DataFile, ManyTriangleLinesAcrossTheBuffer) {
  std::mt19937 rng(3);
  std::vector<Triangle> faces(200000);
  for (auto& f : faces) {
    const uint32_t scale[5] = {10, 100, 1000, 10000, 65536};
    f = {uint32_t(rng() % scale[rng() % 5]), uint32_t(rng() % scale[rng() % 5]), uint32_t(rng() % scale[rng() % 5])};
  }
  std::string text;
  StringSink sink(&text);
  std::vector<char> buffer(kTextBufferSize);
  TextOutput out(buffer.data(), buffer.data() + buffer.size() / 2, buffer.size() / 2);
  out.Attach(sink);
  PutTriangleLines(out, faces.data(), uint32_t(faces.size()));
  EXPECT_TRUE(out.Finish());
  EXPECT_TRUE(testing_support::SameText(text, TriangleLinesByPrintf(faces)));
}

// The count lines, "%d\n" and "\n%d\n" of twice the faces, also beyond the
// table of index texts.
TEST(DataFile, CountLines) {
  const struct {
    uint32_t value;
    std::string vertices, triangles;
  } cases[] = {
      {0, "0\n", "\n0\n"},
      {3, "3\n", "\n6\n"},
      {65535, "65535\n", "\n131070\n"},
  };
  for (const auto& c : cases) {
    GuardedWriter writer(kSmallBuffer);
    PutVertexCountLine(writer.out(), c.value);
    PutTriangleCountLine(writer.out(), c.value);
    std::string text;
    ASSERT_EQ(writer.Finish(text), "");
    EXPECT_EQ(text, c.vertices + c.triangles);
  }
}

// The writer hands the sink full buffers, less only what a reservation could
// not fit, and the rest as the last piece, in turn from its two buffers: a
// sink that reads each piece only at the next Write() or at Finish(), as one
// that writes on a thread of its own may, still gets the whole text.
TEST(TextOutput, HandsTheSinkFullBuffersInTurnAndTheRestLast) {
  struct LateReader : OutputSink {
    std::vector<std::pair<size_t, bool>> pieces;
    std::vector<const char*> buffers;
    std::string text;
    const char* held = nullptr;
    size_t heldSize = 0;
    void TakeHeld() {
      if (held != nullptr) text.append(held, heldSize);
      held = nullptr;
    }
    bool Write(const char* t, size_t n, bool last) override {
      TakeHeld();
      pieces.emplace_back(n, last);
      buffers.push_back(t);
      held = t;
      heldSize = n;
      return true;
    }
    bool Finish() override {
      TakeHeld();
      return true;
    }
    int Error() const override { return 0; }
  } sink;
  std::vector<char> first(100), second(100);
  TextOutput out(first.data(), second.data(), 100);
  out.Attach(sink);
  std::string want;
  for (int i = 0; i < 250; ++i) {
    out.PutChar(char('a' + i % 26));
    want += char('a' + i % 26);
  }
  char* at = out.Reserve(60);  // 50 used: drains first
  std::memset(at, '#', 60);
  out.Commit(at + 60);
  EXPECT_EQ(out.Room(), 40u);
  ASSERT_TRUE(out.Finish());
  const std::vector<std::pair<size_t, bool>> pieces = {{100, false}, {100, false}, {50, false}, {60, true}};
  EXPECT_EQ(sink.pieces, pieces);
  const std::vector<const char*> buffers = {first.data(), second.data(), first.data(), second.data()};
  EXPECT_EQ(sink.buffers, buffers);
  EXPECT_EQ(sink.text, want + std::string(60, '#'));
}

// After a failed write the sink gets nothing more, and Finish() fails with
// the sink's error.
TEST(TextOutput, AFailedWriteDropsTheRestAndFailsTheText) {
  struct Failing : OutputSink {
    int writes = 0;
    bool Write(const char*, size_t, bool) override { return ++writes != 2; }
    int Error() const override { return writes >= 2 ? 28 : 0; }
  } sink;
  std::vector<char> first(10), second(10);
  TextOutput out(first.data(), second.data(), 10);
  out.Attach(sink);
  for (int i = 0; i < 55; ++i) out.PutChar('x');
  EXPECT_FALSE(out.Finish());
  EXPECT_EQ(sink.writes, 2);
  EXPECT_EQ(out.Error(), 28);
}

// The shape check every accepted in-memory conversion of the tests passes
// (tests/support/convert.h) must refuse what the mesh chunks never write.
TEST(CheckDataFile, TellsTheShapeTheMeshChunksWrite) {
  const std::string v = "0.000000 0.000000 0.000000 0.000000 0.000000 1.000000\n";
  const std::string mesh = "3\n" + v + v + v + "\n2\n2 1 0\n1 0 2\n";
  const struct {
    const char* name;
    std::string data;
    bool good;
  } cases[] = {
      {"no mesh", "", true},
      {"one triangle", mesh, true},
      {"a count no Face Array followed", "3\n" + mesh, true},
      {"a Face Array again without a count", mesh + v + v + v + "\n0\n", true},
      {"a Face Array before any Vertex Array", "\n0\n" + mesh, true},
      {"infinities and NaNs", "1\ninf -inf nan -nan 1.000000 -0.000000\n\n0\n", true},
      {"no final line feed", mesh.substr(0, mesh.size() - 1), false},
      {"five numbers", "1\n0.000000 0.000000 0.000000 0.000000 1.000000\n\n0\n", false},
      {"not six decimals", "1\n0.00000 0.000000 0.000000 0.000000 0.000000 1.000000\n\n0\n", false},
      {"an exponent", "1\n1e+06 0.000000 0.000000 0.000000 0.000000 1.000000\n\n0\n", false},
      {"a trailing space", "1\n" + v.substr(0, v.size() - 1) + " \n\n0\n", false},
      {"no empty line", "3\n" + v + v + v + "2\n2 1 0\n1 0 2\n", false},
      {"an odd triangle count", "3\n" + v + v + v + "\n1\n2 1 0\n", false},
      {"a corner beyond the vertices", "3\n" + v + v + v + "\n2\n3 1 0\n1 0 3\n", false},
      {"the second line reversed", "3\n" + v + v + v + "\n2\n2 1 0\n0 1 2\n", false},
      {"a missing triangle line", "3\n" + v + v + v + "\n2\n2 1 0\n", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(testing_support::CheckDataFile(c.data).empty(), c.good) << c.name << ": " << testing_support::CheckDataFile(c.data);
  }
}

}  // namespace
}  // namespace meshvane
