// Checks a data file against the shape the mesh chunks write: count lines,
// each followed by nothing (a Vertex Array no Face Array followed) or by
// meshes of that many vertices, each mesh being the vertex lines (six "%f"
// numbers), an empty line, an even triangle count and that many triangle
// lines of three indices below the vertex count, the two lines of a face
// the same triangle one corner apart; a Face Array before any Vertex Array
// is a mesh of 0 vertices. Returns "" or what is wrong, with the line.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace testing_support {

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (start != text.size()) lines.push_back(text.substr(start) + "<no line feed>");
  return lines;
}

namespace data_file_check {

inline std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t start = 0;
  for (;;) {
    const size_t space = line.find(' ', start);
    words.push_back(line.substr(start, space - start));
    if (space == std::string::npos) return words;
    start = space + 1;
  }
}

inline bool IsCount(const std::string& word) {
  return !word.empty() && word.size() <= 10 && word.find_first_not_of("0123456789") == std::string::npos &&
         (word == "0" || word[0] != '0');
}

// printf's "%f": an optional minus, digits, a point and six decimals; or an
// infinity or NaN as printf writes them.
inline bool IsFixed6(const std::string& word) {
  const std::string magnitude = word.substr(!word.empty() && word[0] == '-' ? 1 : 0);
  if (magnitude == "inf" || magnitude == "nan") return true;
  const size_t point = magnitude.find('.');
  return point != std::string::npos && point > 0 && magnitude.size() == point + 7 &&
         magnitude.find_first_not_of("0123456789.") == std::string::npos &&
         magnitude.find('.', point + 1) == std::string::npos && (point == 1 || magnitude[0] != '0');
}

inline bool IsVertexLine(const std::string& line) {
  const auto words = Words(line);
  if (words.size() != 6) return false;
  for (const auto& word : words) {
    if (!IsFixed6(word)) return false;
  }
  return true;
}

}  // namespace data_file_check

inline std::string CheckDataFile(const std::string& data) {
  using namespace data_file_check;
  const auto lines = Lines(data);
  size_t at = 0;
  auto where = [&] { return "line " + std::to_string(at + 1) + ": "; };
  unsigned long vertices = 0;
  while (at < lines.size()) {
    if (IsCount(lines[at])) {
      vertices = std::stoul(lines[at++]);
      continue;
    }
    // A mesh of the latest count's vertices.
    for (unsigned long i = 0; i < vertices; ++i, ++at) {
      if (at >= lines.size() || !IsVertexLine(lines[at])) return where() + "expected a vertex line of six numbers";
    }
    if (at >= lines.size() || !lines[at].empty()) return where() + "expected the empty line after the vertex lines";
    ++at;
    if (at >= lines.size() || !IsCount(lines[at]) || std::stoul(lines[at]) % 2 != 0) {
      return where() + "expected an even triangle count";
    }
    const unsigned long triangles = std::stoul(lines[at++]);
    for (unsigned long i = 0; i < triangles; ++i, ++at) {
      if (at >= lines.size()) return where() + "missing triangle line";
      const auto words = Words(lines[at]);
      if (words.size() != 3) return where() + "a triangle line needs three indices: " + lines[at];
      for (const auto& word : words) {
        if (!IsCount(word)) return where() + "not an index: " + word;
        if (std::stoul(word) >= vertices) return where() + "index out of its mesh: " + word;
      }
      // The second line of a face is its first started one corner later.
      if (i % 2 == 1) {
        const auto first = Words(lines[at - 1]);
        if (words[0] != first[1] || words[1] != first[2] || words[2] != first[0]) {
          return where() + "not the line before started one corner later";
        }
      }
    }
  }
  return "";
}

}  // namespace testing_support
