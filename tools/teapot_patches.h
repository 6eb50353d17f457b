// The classic teapot as 32 bicubic Bezier patches: the patch table (1-based
// indices into the control points, 16 per patch, row by row) and the 306
// control points, in the well-known published order.
#pragma once

#include <array>

namespace teapot {

inline constexpr int kPatchCount = 32;
inline constexpr int kPointCount = 306;

extern const std::array<std::array<int, 16>, kPatchCount> kPatches;
extern const std::array<std::array<double, 3>, kPointCount> kPoints;

}  // namespace teapot
