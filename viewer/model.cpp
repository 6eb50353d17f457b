#include "viewer/model.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace viewer {
namespace {

class LineReader {
 public:
  explicit LineReader(const std::string& text) : text_(text) {}
  bool AtEnd() const { return pos_ >= text_.size(); }
  size_t Number() const { return number_; }  // of the line last taken
  std::string_view Next() {
    ++number_;
    size_t end = text_.find('\n', pos_);
    if (end == std::string::npos) end = text_.size();
    std::string_view line(text_.data() + pos_, end - pos_);
    pos_ = end + 1;
    return line;
  }

 private:
  const std::string& text_;
  size_t pos_ = 0;
  size_t number_ = 0;
};

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
    size_t start = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r') ++at;
    if (at > start) fields.push_back(line.substr(start, at - start));
  }
  return fields;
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
  std::string copy(field);
  char* end = nullptr;
  errno = 0;
  double d = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size()) return false;
  value = static_cast<float>(d);
  return true;
}

std::string At(size_t line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

}  // namespace

float Model::LargestCoordinate() const {
  float largest = 0;
  for (float c : positions) {
    if (std::isfinite(c) && std::fabs(c) > largest) largest = std::fabs(c);
  }
  return largest;
}

std::array<float, 3> Model::BoundsCenter() const {
  std::array<float, 3> low{0, 0, 0}, high{0, 0, 0};
  bool any = false;
  for (size_t i = 0; i + 2 < positions.size(); i += 3) {
    if (!std::isfinite(positions[i]) || !std::isfinite(positions[i + 1]) || !std::isfinite(positions[i + 2])) continue;
    for (size_t k = 0; k < 3; ++k) {
      low[k] = any ? std::min(low[k], positions[i + k]) : positions[i + k];
      high[k] = any ? std::max(high[k], positions[i + k]) : positions[i + k];
    }
    any = true;
  }
  return {(low[0] + high[0]) / 2, (low[1] + high[1]) / 2, (low[2] + high[2]) / 2};
}

bool ParseDataFile(const std::string& text, Model& model, std::string& error) {
  model = Model{};
  LineReader lines(text);
  while (!lines.AtEnd()) {
    unsigned long vertexCount = 0, triangleCount = 0;
    auto countLine = lines.Next();
    const size_t countAt = lines.Number();
    auto fields = Fields(countLine);
    if (fields.size() != 1 || !ParseCount(fields[0], vertexCount)) {
      error = At(countAt, "expected the vertex count of a block, found \"" + std::string(countLine) + "\"");
      return false;
    }
    const auto base = static_cast<uint32_t>(model.VertexCount());
    for (unsigned long i = 0; i < vertexCount; ++i) {
      if (lines.AtEnd()) {
        error = At(lines.Number() + 1, "the file ends, but the vertex count on line " + std::to_string(countAt) +
                                           " announces " + std::to_string(vertexCount) + " vertex lines");
        return false;
      }
      fields = Fields(lines.Next());
      float v[6];
      bool ok = fields.size() == 6;
      for (size_t k = 0; ok && k < 6; ++k) ok = ParseReal(fields[k], v[k]);
      if (!ok) {
        error = At(lines.Number(), "expected a vertex line of 6 numbers (position, normal), found " +
                                       std::to_string(fields.size()) + " fields; the vertex count on line " +
                                       std::to_string(countAt) + " is " + std::to_string(vertexCount));
        return false;
      }
      model.positions.insert(model.positions.end(), v, v + 3);
      model.normals.insert(model.normals.end(), v + 3, v + 6);
    }
    if (lines.AtEnd() || !Fields(lines.Next()).empty()) {
      error = At(lines.Number(), "expected the empty line after " + std::to_string(vertexCount) +
                                     " vertex lines (vertex count on line " + std::to_string(countAt) + ")");
      return false;
    }
    fields = Fields(lines.AtEnd() ? std::string_view() : lines.Next());
    const size_t trianglesAt = lines.Number();
    if (fields.size() != 1 || !ParseCount(fields[0], triangleCount)) {
      error = At(trianglesAt, "expected the triangle count of the block");
      return false;
    }
    for (unsigned long i = 0; i < triangleCount; ++i) {
      if (lines.AtEnd()) {
        error = At(lines.Number() + 1, "the file ends, but the triangle count on line " + std::to_string(trianglesAt) +
                                           " announces " + std::to_string(triangleCount) + " triangle lines");
        return false;
      }
      fields = Fields(lines.Next());
      unsigned long corner[3];
      bool ok = fields.size() == 3;
      for (size_t k = 0; ok && k < 3; ++k) ok = ParseCount(fields[k], corner[k]);
      if (!ok) {
        error = At(lines.Number(), "expected a triangle line of 3 vertex indices, found " +
                                       std::to_string(fields.size()) + " fields");
        return false;
      }
      for (unsigned long c : corner) {
        if (c >= vertexCount) {
          error = At(lines.Number(), "vertex index " + std::to_string(c) + " is outside its block of " +
                                         std::to_string(vertexCount) + " vertices");
          return false;
        }
        model.indices.push_back(base + static_cast<uint32_t>(c));
      }
    }
    ++model.blocks;
  }
  return true;
}

}  // namespace viewer
