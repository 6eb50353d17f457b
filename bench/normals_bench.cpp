// Cost of the normals of one mesh as it grows to the format's limits; the
// scattering is linear, so time per face stays flat.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "meshvane/mesh/normals.h"

namespace {

using namespace meshvane;

void FillGrid(uint32_t vertices, uint32_t faces) {
  const auto width = std::max<uint32_t>(2, uint32_t(std::sqrt(double(vertices))));
  shared.vertexCount = vertices;
  shared.faceCount = faces;
  for (uint32_t i = 0; i < vertices; ++i) {
    shared.vertex[i] = {float(i % width), float(i / width), float(std::sin(i * 0.1))};
  }
  for (uint32_t f = 0; f < faces; ++f) {
    uint32_t cell = (f / 2) % (vertices - width - 1);
    shared.face[f] = f % 2 == 0 ? Triangle{cell, cell + 1, cell + width + 1} : Triangle{cell, cell + width + 1, cell + width};
  }
}

void BM_Normals(benchmark::State& state) {
  const auto n = uint32_t(state.range(0));
  FillGrid(n, n);
  for (auto _ : state) {
    ComputeFaceNormals();
    ComputeVertexNormals();
    benchmark::DoNotOptimize(shared.vertexVect[n / 2]);
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Normals)->Arg(200)->Arg(1024)->Arg(4096)->Arg(16384)->Arg(65535)->Complexity(benchmark::oN);


}  // namespace
