#include "viewer/framing.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace viewer {
namespace {

// The vertices that some drawn triangle with an area uses.
std::vector<uint32_t> DrawnCorners(const Model& model) {
  std::vector<bool> used(model.VertexCount(), false);
  const float* p = model.positions.data();
  for (size_t t = 0; t < model.indices.size(); t += 3) {
    const uint32_t a = model.indices[t], b = model.indices[t + 1], c = model.indices[t + 2];
    double u[3], v[3];
    for (size_t k = 0; k < 3; ++k) {
      u[k] = double(p[b * 3 + k]) - double(p[a * 3 + k]);
      v[k] = double(p[c * 3 + k]) - double(p[a * 3 + k]);
    }
    const double cross[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    if (cross[0] == 0 && cross[1] == 0 && cross[2] == 0) continue;  // a point or a line: nothing to see
    used[a] = used[b] = used[c] = true;
  }
  std::vector<uint32_t> corners;
  for (size_t i = 0; i < used.size(); ++i)
    if (used[i]) corners.push_back(uint32_t(i));
  return corners;
}

float Median(std::vector<float>& values) {
  auto middle = values.begin() + long(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

}  // namespace

Framing FrameModel(const Model& model) {
  Framing framing;
  std::vector<uint32_t> corners = DrawnCorners(model);
  if (corners.empty()) return framing;
  const auto at = [&](uint32_t i, size_t k) { return model.positions[size_t(i) * 3 + k]; };

  // The median point and the median distance from it: what the body is.
  // In single precision, as the positions are: a third of the memory.
  float middle[3];
  std::vector<float> values(corners.size());
  for (size_t k = 0; k < 3; ++k) {
    for (size_t i = 0; i < corners.size(); ++i) values[i] = at(corners[i], k);
    middle[k] = Median(values);
  }
  std::vector<float> distance(corners.size());
  for (size_t i = 0; i < corners.size(); ++i) {
    distance[i] = std::hypot(at(corners[i], 0) - middle[0], at(corners[i], 1) - middle[1], at(corners[i], 2) - middle[2]);
  }
  values = distance;
  const double body = Median(values);
  values = {};
  const double limit = body > 0 ? kOutlierFactor * body : INFINITY;
  // One rule for counting the far corners and for leaving them out.
  const auto isFar = [limit](float d) { return d > limit; };
  const auto far = size_t(std::count_if(distance.begin(), distance.end(), isFar));
  if (far > 0 && double(far) <= kOutlierShare * double(corners.size())) {
    size_t kept = 0;
    for (size_t i = 0; i < corners.size(); ++i)
      if (!isFar(distance[i])) corners[kept++] = corners[i];
    corners.resize(kept);
  }

  distance = {};
  double low[3], high[3];
  for (size_t k = 0; k < 3; ++k) low[k] = high[k] = at(corners[0], k);
  for (uint32_t i : corners) {
    for (size_t k = 0; k < 3; ++k) {
      low[k] = std::min(low[k], double(at(i, k)));
      high[k] = std::max(high[k], double(at(i, k)));
    }
  }
  double center[3];
  for (size_t k = 0; k < 3; ++k) center[k] = low[k] / 2 + high[k] / 2;  // halves first: no overflow
  double farthest = 0;
  for (uint32_t i : corners) {
    farthest = std::max(farthest, std::hypot(at(i, 0) - center[0], at(i, 1) - center[1], at(i, 2) - center[2]));
  }
  for (size_t k = 0; k < 3; ++k) framing.center[k] = float(center[k]);
  // A single point, or coordinates past what a float scale can hold, still
  // gets a usable scale.
  if (farthest > 0 && farthest < 1e37) framing.radius = float(farthest);
  return framing;
}

}  // namespace viewer
