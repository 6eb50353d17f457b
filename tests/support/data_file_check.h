// Checks a data file of well-formed blocks: a vertex count, that many vertex
// lines of six numbers, an empty line, an even triangle count, that many
// triangle lines of three indices below the block's vertex count, and
// nothing else. Returns "" or what is wrong.
#pragma once

#include <sstream>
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

inline std::string CheckDataFile(const std::string& data) {
  const auto lines = Lines(data);
  size_t at = 0;
  auto where = [&] { return "line " + std::to_string(at + 1) + ": "; };
  auto count = [&](unsigned long& out) {
    if (at >= lines.size() || lines[at].empty() || lines[at].find_first_not_of("0123456789") != std::string::npos)
      return false;
    out = std::stoul(lines[at++]);
    return true;
  };
  while (at < lines.size()) {
    unsigned long vertices = 0, triangles = 0;
    if (!count(vertices)) return where() + "expected a vertex count";
    for (unsigned long i = 0; i < vertices; ++i, ++at) {
      if (at >= lines.size()) return where() + "missing vertex line";
      std::istringstream in(lines[at]);
      double x;
      int n = 0;
      while (in >> x) ++n;
      if (n != 6 || lines[at].back() == ' ') return where() + "vertex line needs six numbers: " + lines[at];
    }
    if (at >= lines.size() || !lines[at].empty()) return where() + "expected the empty line";
    ++at;
    if (!count(triangles) || triangles % 2 != 0) return where() + "expected an even triangle count";
    for (unsigned long i = 0; i < triangles; ++i, ++at) {
      if (at >= lines.size()) return where() + "missing triangle line";
      std::istringstream in(lines[at]);
      unsigned long index;
      int n = 0;
      while (in >> index) {
        if (index >= vertices) return where() + "index out of its block";
        ++n;
      }
      if (n != 3) return where() + "triangle line needs three indices";
    }
  }
  return "";
}

}  // namespace testing_support
