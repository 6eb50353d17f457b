#include "viewer/framing.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace viewer {
namespace {

bool IsFinite(const float* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

}  // namespace

Framing FrameModel(const Model& model) {
  Framing framing;
  const size_t vertices = model.VertexCount();
  std::vector<float> axis;  // one axis at a time: a sixth of the vertex arrays
  std::array<float, 3> low{}, high{};
  for (size_t k = 0; k < 3; ++k) {
    axis.clear();
    for (size_t i = 0; i < vertices; ++i) {
      const float* p = &model.positions[i * 3];
      if (IsFinite(p)) axis.push_back(p[k]);
    }
    if (axis.empty()) return framing;
    // Below 201 vertices the percentiles are the extremes.
    const size_t cut = size_t(double(axis.size() - 1) * 0.005);
    std::nth_element(axis.begin(), axis.begin() + long(cut), axis.end());
    low[k] = axis[cut];
    std::nth_element(axis.begin(), axis.end() - 1 - long(cut), axis.end());
    high[k] = axis[axis.size() - 1 - cut];
    framing.center[k] = low[k] / 2 + high[k] / 2;  // halves first: no overflow near the float limit
  }
  double farthest = 0;
  for (size_t i = 0; i < vertices; ++i) {
    const float* p = &model.positions[i * 3];
    if (!IsFinite(p)) continue;
    double squared = 0;
    bool inside = true;
    for (size_t k = 0; k < 3; ++k) {
      inside = inside && p[k] >= low[k] && p[k] <= high[k];
      const double d = double(p[k]) - double(framing.center[k]);
      squared += d * d;
    }
    if (inside) farthest = std::max(farthest, squared);
  }
  farthest = std::sqrt(farthest);
  // A single point, or coordinates past what a float scale can hold, still
  // gets a usable scale.
  if (farthest > 0 && farthest < 1e37) framing.radius = float(farthest);
  return framing;
}

}  // namespace viewer
