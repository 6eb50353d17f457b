// The data file's time goes into "%f": our exact formatter against printf.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include "meshvane/mesh/number_format.h"

namespace {

std::vector<double> Values() {
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> position(-100, 100);
  std::vector<double> v(4096);
  for (size_t i = 0; i < v.size(); ++i) v[i] = i % 2 ? double(position(rng)) : double(position(rng)) / 100.0;
  return v;
}

void BM_FormatFixed6(benchmark::State& state) {
  auto values = Values();
  char text[meshvane::kMaxFixedText];
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(meshvane::FormatFixed6(values[i++ & 4095], text));
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_FormatFixed6);

void BM_SnprintfF(benchmark::State& state) {
  auto values = Values();
  char text[400];
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%f", values[i++ & 4095]));
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_SnprintfF);

}  // namespace
