// The data file's time goes into "%f" and "%d": our exact formatters against
// printf, per number.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include "meshvane/io/in_memory.h"
#include "meshvane/io/number_format.h"
#include "meshvane/io/text_output.h"
#include "meshvane/mesh/data_file.h"

namespace {

// Positions within +-`range` and normals, as the vertex lines alternate them.
std::vector<double> Values(float range = 100) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> position(-range, range);
  std::vector<double> v(4096);
  for (size_t i = 0; i < v.size(); ++i) v[i] = i % 2 ? double(position(rng)) : double(position(rng)) / range;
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

// Vertex lines of six numbers, two at a time as the writer takes them; items
// are numbers.
// Positions within +-100, or (range 10) all below ten, like those of every
// model measured, which take the AVX2 path's shortest way.
template <size_t (*Format)(const double*, size_t, size_t, char*)>
void BM_FormatFixed6Line(benchmark::State& state) {
  if (Format == meshvane::FormatFixed6LinesAvx2 && !meshvane::HaveAvx2Formatter()) {
    state.SkipWithError("no AVX2 on this processor");
    return;
  }
  auto values = Values(float(state.range(0)));
  char text[12 * meshvane::kMaxFixedText];
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Format(&values[i], 2, 6, text));
    i = (i + 12) % 4080;
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 12);
}
BENCHMARK(BM_FormatFixed6Line<meshvane::FormatFixed6LinesPortable>)->Name("BM_FormatFixed6Line/portable")->Arg(100)->Arg(10);
BENCHMARK(BM_FormatFixed6Line<meshvane::FormatFixed6LinesAvx2>)->Name("BM_FormatFixed6Line/avx2")->Arg(100)->Arg(10);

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

// Triangle lines of a large mesh, through the data file's buffer: per face.
void BM_TriangleLines(benchmark::State& state) {
  std::mt19937 rng(2);
  std::vector<meshvane::Triangle> faces(4096);
  for (auto& f : faces) f = {uint32_t(rng() % 65535), uint32_t(rng() % 65535), uint32_t(rng() % 65535)};
  static std::vector<char> buffer(meshvane::kTextBufferSize);
  meshvane::TextOutput out(buffer.data(), buffer.data() + buffer.size() / 2, buffer.size() / 2);
  meshvane::StringSink nowhere(nullptr);
  out.Attach(nowhere);
  for (auto _ : state) meshvane::PutTriangleLines(out, faces.data(), uint32_t(faces.size()));
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(faces.size()));
}
BENCHMARK(BM_TriangleLines);

}  // namespace
