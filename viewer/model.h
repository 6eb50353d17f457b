// The model the viewer shows: every block of a teapot data file, flattened
// into one vertex list and one triangle list. Parsing is strict: any line that
// is not what the format puts there is an error naming that line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace viewer {

struct Model {
  std::vector<float> positions;  // x, y, z per vertex
  std::vector<float> normals;    // x, y, z per vertex
  std::vector<uint32_t> indices; // three per triangle, into the whole list
  size_t blocks = 0;

  size_t VertexCount() const { return positions.size() / 3; }
  size_t TriangleCount() const { return indices.size() / 3; }
  // The largest absolute finite coordinate, 0 for an empty model.
  float LargestCoordinate() const;
  // The centre of the finite positions' bounding box, 0 for an empty model.
  std::array<float, 3> BoundsCenter() const;
};

// Parses `text`; on failure returns false with `error` as "line N: ...".
bool ParseDataFile(const std::string& text, Model& model, std::string& error);

}  // namespace viewer
