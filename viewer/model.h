// The model the viewer shows: every block of a teapot data file, flattened
// into one vertex list and one triangle list. Parsing is strict: any line that
// is not what the format puts there is an error naming that line. The file is
// read as a stream through a fixed buffer, so memory holds the model's arrays
// and not its text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace viewer {

struct Model {
  std::vector<float> positions;  // x, y, z per vertex
  std::vector<float> normals;    // x, y, z per vertex
  // Three per triangle, into the whole list; a triangle with a corner that is
  // infinite or not a number has no place to be drawn and is left out.
  std::vector<uint32_t> indices;
  size_t blocks = 0;
  uint64_t triangleLines = 0;  // as the file has them, drawn or not

  size_t VertexCount() const { return positions.size() / 3; }
  size_t TriangleCount() const { return indices.size() / 3; }
  // What the user knows: the file holds two triangle lines per face.
  uint64_t FaceCount() const { return triangleLines / 2; }
};

// The longest line a data file may hold; the longest a conversion writes,
// six numbers near the float limit, has about 300 characters.
inline constexpr size_t kLongestLine = 4096;

// Reads the data file at `path`; on failure returns false with `error` as
// "line N: ..." or saying why the file cannot be read.
bool ReadDataFile(const std::string& path, Model& model, std::string& error);
// The same for a data file held in `text`.
bool ParseDataFile(const std::string& text, Model& model, std::string& error);

}  // namespace viewer
