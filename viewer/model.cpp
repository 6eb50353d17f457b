#include "viewer/model.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace viewer {
namespace {

// Where the bytes come from: a file read in pieces, or a text in memory.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `n` bytes into `to`; 0 at the end. False on a read error.
  virtual bool Read(char* to, size_t n, size_t& got) = 0;
  virtual bool Rewind() = 0;
  virtual uint64_t Size() const = 0;
};

class FileSource : public ByteSource {
 public:
  explicit FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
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
  uint64_t Size() const override { return size_; }

 private:
  int fd_;
  uint64_t size_;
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
  uint64_t Size() const override { return text_.size(); }

 private:
  const std::string& text_;
  size_t at_ = 0;
};

// Lines through a fixed buffer: a line is the bytes up to a line feed, or up
// to the end of the file for a last line without one.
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
    for (;;) {
      if (start_ == end_ && !Fill()) return line_;
      const char* from = buffer_.data() + start_;
      const void* feed = std::memchr(from, '\n', end_ - start_);
      const size_t length = feed ? size_t(static_cast<const char*>(feed) - from) : end_ - start_;
      if (line_.size() + length > kLongestLine) {
        // Not a line of the format, whatever is read as one: the caller's
        // check fails and the error names the length.
        tooLong_ = true;
        return "\x01";
      }
      if (feed && line_.empty()) {  // the common case: no copy
        start_ += length + 1;
        return std::string_view(from, length);
      }
      line_.append(from, length);
      start_ += length + (feed ? 1 : 0);
      if (feed) return line_;
    }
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

bool CountLine(std::string_view line, unsigned long& value) {
  std::string_view fields[2];
  return Fields(line, fields, 1) == 1 && ParseCount(fields[0], value);
}

std::string At(size_t line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

// The shortest lines the format allows: "0 0 0 0 0 0" and "0 0 0".
constexpr uint64_t kShortestVertexLine = 12, kShortestTriangleLine = 6;

// A first pass that only counts, so the arrays are sized once and exactly;
// anything odd ends it, and the strict pass says what is wrong.
void CountModel(LineReader& lines, uint64_t& vertices, uint64_t& triangles) {
  vertices = triangles = 0;
  unsigned long count = 0;
  while (!lines.AtEnd() && CountLine(lines.Next(), count)) {
    vertices += count;
    for (unsigned long i = 0; i < count && !lines.AtEnd(); ++i) lines.Next();
    if (lines.AtEnd() || !lines.Next().empty() || lines.AtEnd() || !CountLine(lines.Next(), count)) return;
    triangles += count;
    for (unsigned long i = 0; i < count && !lines.AtEnd(); ++i) lines.Next();
  }
}

bool ParseLines(LineReader& lines, uint64_t size, Model& model, std::string& error) {
  model = Model{};
  {
    uint64_t vertices = 0, triangles = 0;
    CountModel(lines, vertices, triangles);
    // Never more than the file's bytes can hold, whatever its counts say.
    vertices = std::min(vertices, size / kShortestVertexLine);
    triangles = std::min(triangles, size / kShortestTriangleLine);
    model.positions.reserve(size_t(vertices) * 3);
    model.normals.reserve(size_t(vertices) * 3);
    model.indices.reserve(size_t(triangles) * 3);
    if (!lines.Rewind()) {
      error = "cannot be read again";
      return false;
    }
  }
  std::string_view fields[7];
  const auto lineError = [&](size_t number, const std::string& what) {
    if (lines.Failed()) {
      error = "cannot be read to its end";
    } else {
      error = At(number, lines.TooLong() ? "longer than " + std::to_string(kLongestLine) + " characters" : what);
    }
    return false;
  };
  while (!lines.AtEnd()) {
    unsigned long vertexCount = 0, triangleCount = 0;
    const std::string_view countLine = lines.Next();
    const size_t countAt = lines.Number();
    if (!CountLine(countLine, vertexCount)) {
      return lineError(countAt, "expected the vertex count of a block, found \"" + std::string(countLine) + "\"");
    }
    const auto base = static_cast<uint32_t>(model.VertexCount());
    for (unsigned long i = 0; i < vertexCount; ++i) {
      if (lines.AtEnd()) {
        return lineError(lines.Number() + 1, "the file ends, but the vertex count on line " + std::to_string(countAt) +
                                                 " announces " + std::to_string(vertexCount) + " vertex lines");
      }
      const size_t found = Fields(lines.Next(), fields, 6);
      float v[6];
      bool ok = found == 6;
      for (size_t k = 0; ok && k < 6; ++k) ok = ParseReal(fields[k], v[k]);
      if (!ok) {
        return lineError(lines.Number(), "expected a vertex line of 6 numbers (position, normal), found " +
                                             std::to_string(found) + " fields; the vertex count on line " +
                                             std::to_string(countAt) + " is " + std::to_string(vertexCount));
      }
      model.positions.insert(model.positions.end(), v, v + 3);
      model.normals.insert(model.normals.end(), v + 3, v + 6);
    }
    if (lines.AtEnd() || Fields(lines.Next(), fields, 0) != 0) {
      return lineError(lines.Number(), "expected the empty line after " + std::to_string(vertexCount) +
                                           " vertex lines (vertex count on line " + std::to_string(countAt) + ")");
    }
    const bool triangleCountThere = !lines.AtEnd() && CountLine(lines.Next(), triangleCount);
    const size_t trianglesAt = lines.Number();
    if (!triangleCountThere) return lineError(trianglesAt, "expected the triangle count of the block");
    for (unsigned long i = 0; i < triangleCount; ++i) {
      if (lines.AtEnd()) {
        return lineError(lines.Number() + 1, "the file ends, but the triangle count on line " +
                                                 std::to_string(trianglesAt) + " announces " +
                                                 std::to_string(triangleCount) + " triangle lines");
      }
      const size_t found = Fields(lines.Next(), fields, 3);
      unsigned long corner[3];
      bool ok = found == 3;
      for (size_t k = 0; ok && k < 3; ++k) ok = ParseCount(fields[k], corner[k]);
      if (!ok) {
        return lineError(lines.Number(), "expected a triangle line of 3 vertex indices, found " +
                                             std::to_string(found) + " fields");
      }
      bool drawable = true;
      for (unsigned long c : corner) {
        if (c >= vertexCount) {
          return lineError(lines.Number(), "vertex index " + std::to_string(c) + " is outside its block of " +
                                               std::to_string(vertexCount) + " vertices");
        }
        const float* p = &model.positions[(size_t(base) + c) * 3];
        drawable = drawable && std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
      }
      ++model.triangleLines;
      if (drawable) {
        for (unsigned long c : corner) model.indices.push_back(base + static_cast<uint32_t>(c));
      }
    }
    ++model.blocks;
  }
  if (lines.Failed()) {
    error = "cannot be read to its end";
    return false;
  }
  return true;
}

}  // namespace

bool ReadDataFile(const std::string& path, Model& model, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = fd < 0 ? "cannot be read: " + std::string(std::strerror(errno)) : "is not a regular file";
    if (fd >= 0) ::close(fd);
    return false;
  }
  FileSource source(fd, uint64_t(info.st_size));
  LineReader lines(source);
  const bool ok = ParseLines(lines, source.Size(), model, error);
  ::close(fd);
  return ok;
}

bool ParseDataFile(const std::string& text, Model& model, std::string& error) {
  TextSource source(text);
  LineReader lines(source);
  return ParseLines(lines, source.Size(), model, error);
}

}  // namespace viewer
