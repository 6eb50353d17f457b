// Large meshes drawn from a seed, the same on every machine: corners at
// random (every vertex named), so that a vertex is named by faces far apart
// and its normal's sum depends on their order; positions below ten, or huge (lines three times
// their usual length), or small for a third of the mesh and huge after.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "tools/chunk_builder.h"

namespace testing_support {

enum class Positions { kSmall, kHuge, kSmallThenHuge };

inline tds::Bytes RandomMesh(uint32_t vertices, uint32_t faces, Positions positions, uint64_t seed) {
  uint64_t state = seed * 2654435761u + 1;
  auto next = [&state] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return state >> 17;
  };
  auto between = [&next](float low, float high) { return low + (high - low) * float(next() % 1000003) / 1000003.0f; };
  std::vector<tds::Vertex> table(vertices);
  for (uint32_t i = 0; i < vertices; ++i) {
    const bool huge = positions == Positions::kHuge || (positions == Positions::kSmallThenHuge && i > vertices / 3);
    const float scale = huge ? 3.0e38f : 10.0f;
    table[i] = {between(-scale, scale), between(-scale, scale), between(-scale, scale)};
  }
  // Every vertex named (as the separate reading wants, when there are a
  // third as many faces), the rest at random, in shuffled order.
  std::vector<tds::Face> corners(faces);
  for (uint32_t f = 0; f < faces; ++f) {
    const bool naming = uint64_t{3} * f + 2 < uint64_t{3} * ((vertices + 2) / 3);
    const auto corner = [&](uint32_t k) { return uint16_t(naming ? (3 * f + k) % vertices : next() % vertices); };
    corners[f] = {corner(0), corner(1), corner(2)};
  }
  for (uint32_t f = faces; f > 1; --f) std::swap(corners[f - 1], corners[next() % f]);
  return tds::Object("M", table, corners);
}

}  // namespace testing_support
