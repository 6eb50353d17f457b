#include "viewer/model.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "platform/commit/source_record.h"

namespace viewer {
namespace {

// Where the bytes come from: a file read in pieces, or a text in memory.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `n` bytes into `to`; 0 at the end. False on a read error.
  virtual bool Read(char* to, size_t n, size_t& got) = 0;
  virtual bool Rewind() = 0;
};

class FileSource : public ByteSource {
 public:
  explicit FileSource(int fd) : fd_(fd) {}
  bool Read(char* to, size_t n, size_t& got) override {
    for (;;) {
      const ssize_t r = ::read(fd_, to, n);
      if (r >= 0) {
        got = size_t(r);
        return true;
      }
      if (errno != EINTR) return false;
    }
  }
  bool Rewind() override { return ::lseek(fd_, 0, SEEK_SET) == 0; }

 private:
  int fd_;
};

class TextSource : public ByteSource {
 public:
  explicit TextSource(const std::string& text) : text_(text) {}
  bool Read(char* to, size_t n, size_t& got) override {
    got = std::min(n, text_.size() - at_);
    std::memcpy(to, text_.data() + at_, got);
    at_ += got;
    return true;
  }
  bool Rewind() override {
    at_ = 0;
    return true;
  }

 private:
  const std::string& text_;
  size_t at_ = 0;
};

// Lines through a fixed buffer: a line is the bytes up to a line feed, or up
// to the end of the file for a last line without one. Every byte is looked at
// once: a line too long for the format is passed over to its end and taken as
// a line that fits nowhere.
class LineReader {
 public:
  explicit LineReader(ByteSource& source) : source_(source), buffer_(kBufferSize) {}
  size_t Number() const { return number_; }  // of the line last taken
  bool Failed() const { return failed_; }
  bool TooLong() const { return tooLong_; }

  bool AtEnd() {
    if (start_ < end_) return false;
    return !Fill();
  }

  // The next line; valid until the next call.
  std::string_view Next() {
    ++number_;
    line_.clear();
    bool overlong = false;
    for (;;) {
      if (start_ == end_ && !Fill()) break;
      const char* from = buffer_.data() + start_;
      const void* feed = std::memchr(from, '\n', end_ - start_);
      const size_t length = feed ? size_t(static_cast<const char*>(feed) - from) : end_ - start_;
      start_ += length + (feed ? 1 : 0);
      if (overlong || line_.size() + length > kLongestLine) {
        overlong = true;
      } else if (feed && line_.empty()) {  // the common case: no copy
        return std::string_view(from, length);
      } else {
        line_.append(from, length);
      }
      if (feed) break;
    }
    if (overlong) {
      // Not a line of the format, whatever is read as one: the caller's
      // check fails and the error names the length.
      tooLong_ = true;
      return "\x01";
    }
    return line_;
  }

  bool Rewind() {
    start_ = end_ = 0;
    number_ = 0;
    failed_ = tooLong_ = false;
    return source_.Rewind();
  }

 private:
  static constexpr size_t kBufferSize = 1 << 16;

  bool Fill() {
    start_ = end_ = 0;
    size_t got = 0;
    if (!source_.Read(buffer_.data(), buffer_.size(), got)) {
      failed_ = true;
      return false;
    }
    end_ = got;
    return got > 0;
  }

  ByteSource& source_;
  std::vector<char> buffer_;
  std::string line_;  // a line that straddles two fills, at most kLongestLine
  size_t start_ = 0, end_ = 0;
  size_t number_ = 0;
  bool failed_ = false;
  bool tooLong_ = false;
};

// Splits a line into at most `most` + 1 fields (the extra one says "too many").
size_t Fields(std::string_view line, std::string_view* fields, size_t most) {
  size_t count = 0, at = 0;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (at < line.size()) {
    while (at < line.size() && blank(line[at])) ++at;
    const size_t start = at;
    while (at < line.size() && !blank(line[at])) ++at;
    if (at > start) {
      if (count <= most) fields[std::min(count, most)] = line.substr(start, at - start);
      ++count;
    }
  }
  return count;
}

bool ParseCount(std::string_view field, unsigned long& value) {
  if (field.empty() || field.size() > 9) return false;
  value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  return true;
}

bool ParseReal(std::string_view field, float& value) {
  char copy[kLongestLine + 1];
  std::memcpy(copy, field.data(), field.size());
  copy[field.size()] = '\0';
  char* end = nullptr;
  const double d = std::strtod(copy, &end);
  if (end != copy + field.size()) return false;
  value = static_cast<float>(d);
  return true;
}

FileStamp StampOfInfo(const struct stat& info) {
  return {info.st_dev, info.st_ino, info.st_size,
          static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
}

std::string At(size_t line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

// The kinds of line, told apart by their number of fields alone.
constexpr size_t kEmptyFields = 0, kCountFields = 1, kTriangleFields = 3, kVertexFields = 6;

// A first pass that only counts the vertex and triangle lines, so the arrays
// are sized once and exactly, whatever the counts in the file claim; it ends
// at a line too long, and the strict pass says what is wrong.
void CountModel(LineReader& lines, uint64_t& vertices, uint64_t& triangles) {
  vertices = triangles = 0;
  std::string_view fields[kVertexFields + 1];
  while (!lines.AtEnd()) {
    const size_t found = Fields(lines.Next(), fields, kVertexFields);
    if (lines.TooLong()) return;
    vertices += found == kVertexFields;
    triangles += found == kTriangleFields;
  }
}

// Triangles seen lately, by their corners in turn from the lowest: a
// triangle found there again is one drawn already. A small table, each
// triangle in the slot its corners pick, so a repeat a while later may
// have been pushed out (and is drawn twice); nothing else is ever left out.
class RecentTriangles {
 public:
  RecentTriangles() { seen_.fill({UINT32_MAX, UINT32_MAX, UINT32_MAX}); }
  // True when `t` was seen lately; remembers it.
  bool SeenAgain(const uint32_t (&t)[3]) {
    const size_t low = t[0] <= t[1] && t[0] <= t[2] ? 0 : t[1] <= t[2] ? 1 : 2;
    const std::array<uint32_t, 3> key = {t[low], t[(low + 1) % 3], t[(low + 2) % 3]};
    const size_t slot = (key[0] * 73856093u ^ key[1] * 19349663u ^ key[2] * 83492791u) % kSlots;
    if (seen_[slot] == key) return true;
    seen_[slot] = key;
    return false;
  }

 private:
  static constexpr size_t kSlots = 4093;
  std::array<std::array<uint32_t, 3>, kSlots> seen_;
};

class Parser {
 public:
  Parser(LineReader& lines, Model& model, std::string& error) : lines_(lines), model_(model), error_(error) {}

  bool Parse() {
    while (!lines_.AtEnd()) {
      const std::string_view line = lines_.Next();
      const size_t found = Fields(line, fields_, kVertexFields);
      unsigned long count = 0;
      if (found == kCountFields && ParseCount(fields_[0], count)) {
        // A Vertex Array: its vertices come with the next triangle part.
        announced_ = count;
        announcedAt_ = lines_.Number();
      } else if ((found == kVertexFields && announced_ > 0) || (found == kEmptyFields && announced_ == 0)) {
        if (!TrianglePart(found)) return false;
      } else {
        std::string expected = "expected the vertex count of a block";
        if (announced_ > 0) expected += ", or the " + std::to_string(announced_) + " vertex lines of line " +
                                        std::to_string(announcedAt_) + "'s count again";
        return Fail(lines_.Number(), expected + ", found \"" + std::string(line) + "\"");
      }
    }
    if (lines_.Failed()) {
      error_ = "cannot be read to its end";
      return false;
    }
    return true;
  }

 private:
  bool Fail(size_t number, const std::string& what) {
    if (lines_.Failed()) {
      error_ = "cannot be read to its end";
    } else {
      error_ = At(number, lines_.TooLong() ? "longer than " + std::to_string(kLongestLine) + " characters" : what);
    }
    return false;
  }

  std::string AnnouncedBy() const {
    return "the vertex count on line " + std::to_string(announcedAt_) + " is " + std::to_string(announced_);
  }

  // A Face Array's part: the announced vertex lines (the first one, or the
  // empty line when there are none, just read), an empty line, the
  // triangle count and the triangle lines.
  bool TrianglePart(size_t found) {
    const auto base = static_cast<uint32_t>(model_.VertexCount());
    for (unsigned long i = 0; i < announced_; ++i) {
      if (i > 0) {
        if (lines_.AtEnd()) {
          return Fail(lines_.Number() + 1, "the file ends, but the vertex count on line " +
                                               std::to_string(announcedAt_) + " announces " +
                                               std::to_string(announced_) + " vertex lines");
        }
        found = Fields(lines_.Next(), fields_, kVertexFields);
      }
      float v[6];
      bool ok = found == kVertexFields;
      for (size_t k = 0; ok && k < 6; ++k) ok = ParseReal(fields_[k], v[k]);
      if (!ok) {
        return Fail(lines_.Number(), "expected a vertex line of 6 numbers (position, normal), found " +
                                         std::to_string(found) + " fields; " + AnnouncedBy());
      }
      model_.positions.insert(model_.positions.end(), v, v + 3);
      model_.normals.insert(model_.normals.end(), v + 3, v + 6);
    }
    if (announced_ > 0 && (lines_.AtEnd() || Fields(lines_.Next(), fields_, 0) != kEmptyFields)) {
      return Fail(lines_.Number(), "expected the empty line after " + std::to_string(announced_) +
                                       " vertex lines (vertex count on line " + std::to_string(announcedAt_) + ")");
    }
    unsigned long triangleCount = 0;
    const bool countThere = !lines_.AtEnd() && Fields(lines_.Next(), fields_, 1) == kCountFields &&
                            ParseCount(fields_[0], triangleCount);
    const size_t countAt = lines_.Number();
    if (!countThere) return Fail(countAt, "expected the triangle count of the block");
    uint32_t previous[3] = {};
    bool pairOpen = false;
    for (unsigned long i = 0; i < triangleCount; ++i) {
      if (lines_.AtEnd()) {
        return Fail(lines_.Number() + 1, "the file ends, but the triangle count on line " + std::to_string(countAt) +
                                             " announces " + std::to_string(triangleCount) + " triangle lines");
      }
      found = Fields(lines_.Next(), fields_, kTriangleFields);
      unsigned long corner[3];
      bool ok = found == kTriangleFields;
      for (size_t k = 0; ok && k < 3; ++k) ok = ParseCount(fields_[k], corner[k]);
      if (!ok) {
        return Fail(lines_.Number(), "expected a triangle line of 3 vertex indices, found " + std::to_string(found) +
                                         " fields");
      }
      bool drawable = true;
      for (unsigned long c : corner) {
        if (c >= announced_) {
          return Fail(lines_.Number(), "vertex index " + std::to_string(c) + " is outside its block of " +
                                           std::to_string(announced_) + " vertices");
        }
        const float* p = &model_.positions[(size_t(base) + c) * 3];
        drawable = drawable && std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
      }
      ++model_.triangleLines;
      const uint32_t t[3] = {base + uint32_t(corner[0]), base + uint32_t(corner[1]), base + uint32_t(corner[2])};
      // The second line of a face is its first, started one corner later.
      const bool secondOfPair = pairOpen && t[0] == previous[1] && t[1] == previous[2] && t[2] == previous[0];
      pairOpen = !secondOfPair;
      std::copy(t, t + 3, previous);
      if (drawable && !secondOfPair && !recent_.SeenAgain(t)) model_.indices.insert(model_.indices.end(), t, t + 3);
    }
    ++model_.blocks;
    return true;
  }

  LineReader& lines_;
  Model& model_;
  std::string& error_;
  std::string_view fields_[kVertexFields + 1];
  unsigned long announced_ = 0;  // the latest vertex count: none before the first
  size_t announcedAt_ = 0;
  RecentTriangles recent_;
};

bool ParseLines(LineReader& lines, Model& model, std::string& error) {
  model = Model{};
  {
    uint64_t vertices = 0, triangles = 0;
    CountModel(lines, vertices, triangles);
    // The second line of each face is left out.
    triangles = (triangles + 1) / 2;
    model.positions.reserve(size_t(vertices) * 3);
    model.normals.reserve(size_t(vertices) * 3);
    model.indices.reserve(size_t(triangles) * 3);
    if (!lines.Rewind()) {
      error = "cannot be read again";
      return false;
    }
  }
  return Parser(lines, model, error).Parse();
}

// The shared lock of the open file, waited for at most `milliseconds`.
bool LockShared(int fd, int milliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return true;  // a file system without locks: read as it is
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The input's path the converter recorded on the open file, or "".
std::string SourceOf(int fd) {
  char value[4096];
  const ssize_t n = ::fgetxattr(fd, platform::kSourceAttribute, value, sizeof value);
  return n > 0 ? std::string(value, size_t(n)) : std::string();
}

}  // namespace

FileStamp StampOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? StampOfInfo(info) : FileStamp{};
}

bool ReadDataFile(const std::string& path, Model& model, std::string& error, int lockWaitMilliseconds) {
  // Without waiting: a FIFO planted at the path would block the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = fd < 0 ? "cannot be read: " + std::string(std::strerror(errno)) : "is not a regular file";
    if (fd >= 0) ::close(fd);
    return false;
  }
  if (!LockShared(fd, lockWaitMilliseconds)) {
    error = "is being rewritten in place; gave up waiting for it after " +
            std::to_string(lockWaitMilliseconds / 1000.0).substr(0, 3) + " s";
    ::close(fd);
    return false;
  }
  // Measured under the lock: a rewrite in place ends before it is taken.
  (void)::fstat(fd, &info);
  FileSource source(fd);
  LineReader lines(source);
  const bool ok = ParseLines(lines, model, error);
  model.stamp = StampOfInfo(info);
  model.source = SourceOf(fd);
  ::close(fd);
  return ok;
}

bool ParseDataFile(const std::string& text, Model& model, std::string& error) {
  TextSource source(text);
  LineReader lines(source);
  return ParseLines(lines, model, error);
}

}  // namespace viewer
