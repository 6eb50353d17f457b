// Judging the viewer's pictures by their pixels, and rendering them: shared by
// the headless picture tests and the window tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "tests/support/convert.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_program.h"
#include "viewer/png_io.h"

namespace viewer_tests {

using namespace testing_support;

inline bool IsBackground(const viewer::Picture& p, int x, int y) {
  const uint8_t* px = &p.rgba[(size_t(y) * size_t(p.width) + size_t(x)) * 4];
  // The clear colour is (20, 23, 36); allow for a window border's rounding.
  return std::abs(px[0] - 20) <= 3 && std::abs(px[1] - 23) <= 3 && std::abs(px[2] - 36) <= 3;
}

inline double Luminance(const uint8_t* px) { return (0.3 * px[0] + 0.59 * px[1] + 0.11 * px[2]) / 255.0; }

struct Coverage {
  double share = 0;           // of all pixels, those that are not background
  int shades = 0;             // distinct brightness levels among them
  double brightness = 0;      // their mean luminance, 0 to 1
  double unlit = 0;           // the share of them darker than 0.15: the ambient light alone
  bool cornersClear = false;  // the four corners are background
  bool edgesClear = false;    // the whole border is background: nothing runs off the frame
  int left = 0, right = 0, top = 0, bottom = 0;  // bounds of the model's pixels
  int width = 0, height = 0;                     // of the part measured
  const viewer::Picture* picture = nullptr;

  bool Covered(int x, int y) const { return !IsBackground(*picture, x, y); }
  // The model's bounds against the part measured.
  double WidthShare() const { return right < left ? 0 : double(right - left + 1) / width; }
  double HeightShare() const { return bottom < top ? 0 : double(bottom - top + 1) / height; }
  // How far the middle of the model's bounds is from the middle of the part.
  double OffCentre() const {
    return std::hypot((left + right) / 2.0 - (width - 1) / 2.0, (top + bottom) / 2.0 - (height - 1) / 2.0);
  }
};

inline Coverage Measure(const viewer::Picture& p, int x0 = 0, int y0 = 0, int w = -1, int h = -1) {
  if (w < 0) w = p.width;
  if (h < 0) h = p.height;
  Coverage c;
  c.picture = &p;
  c.width = w;
  c.height = h;
  c.left = x0 + w;
  c.top = y0 + h;
  c.right = c.bottom = -1;
  bool seen[256] = {};
  long covered = 0, dark = 0;
  double light = 0;
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) {
      if (IsBackground(p, x, y)) continue;
      ++covered;
      const uint8_t* px = &p.rgba[(size_t(y) * size_t(p.width) + size_t(x)) * 4];
      seen[(px[0] * 3 + px[1] * 6 + px[2]) / 10] = true;
      light += Luminance(px);
      dark += Luminance(px) < 0.15;
      c.left = std::min(c.left, x);
      c.right = std::max(c.right, x);
      c.top = std::min(c.top, y);
      c.bottom = std::max(c.bottom, y);
    }
  }
  c.share = double(covered) / (double(w) * double(h));
  c.brightness = covered ? light / double(covered) : 0;
  c.unlit = covered ? double(dark) / double(covered) : 0;
  for (bool s : seen) c.shades += s;
  c.edgesClear = true;
  for (int x = x0; x < x0 + w; ++x) c.edgesClear = c.edgesClear && IsBackground(p, x, y0) && IsBackground(p, x, y0 + h - 1);
  for (int y = y0; y < y0 + h; ++y) c.edgesClear = c.edgesClear && IsBackground(p, x0, y) && IsBackground(p, x0 + w - 1, y);
  c.cornersClear = IsBackground(p, x0, y0) && IsBackground(p, x0 + w - 1, y0) && IsBackground(p, x0, y0 + h - 1) &&
                   IsBackground(p, x0 + w - 1, y0 + h - 1);
  return c;
}

// Share of covered pixels in a part of the model's bounds, given as fractions.
inline double ShareIn(const Coverage& c, double fx0, double fy0, double fx1, double fy1) {
  const int x0 = c.left + int((c.right - c.left) * fx0), x1 = c.left + int((c.right - c.left) * fx1);
  const int y0 = c.top + int((c.bottom - c.top) * fy0), y1 = c.top + int((c.bottom - c.top) * fy1);
  long covered = 0, all = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x, ++all) covered += c.Covered(x, y);
  }
  return all ? double(covered) / double(all) : 0;
}

// Renders the data file at `dataFile` headless into `picture`, with the
// viewer's `options` if any; a failed render fails the test instead of
// leaving an empty picture to index.
inline ::testing::AssertionResult RenderDataFile(const fs::path& dataFile, const fs::path& png,
                                                 viewer::Picture& picture, const std::string& options = "") {
  fs::remove(png);
  const std::string command = std::string("'") + GLTEAPOT_EXE + "' " + options + " --png '" + png.string() + "' '" +
                              dataFile.string() + "' > /dev/null";
  const int status = std::system(command.c_str());
  if (status != 0) return ::testing::AssertionFailure() << "the viewer ended with status " << status;
  std::string error;
  if (!viewer::ReadPng(png.string(), picture, error)) return ::testing::AssertionFailure() << error;
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.rgba.size() != size_t(picture.width) * size_t(picture.height) * 4)
    return ::testing::AssertionFailure() << "an empty picture";
  return ::testing::AssertionSuccess();
}

inline tds::Bytes BundledSample() {
  const std::string bytes = ReadFile(fs::path(MESHVANE_SOURCE_DIR) / "samples/teapot.3ds");
  return tds::Bytes(bytes.begin(), bytes.end());
}

// Made models, in the file's coordinates (Z up).
inline tds::Bytes Box(float x, float y, float z, float sx, float sy, float sz, bool openTop = false) {
  std::vector<tds::Vertex> v;
  for (const auto& corner : fixtures::BoxVertices()) v.push_back({x + corner[0] * sx, y + corner[1] * sy, z + corner[2] * sz});
  std::vector<tds::Face> faces = fixtures::BoxFaces();
  if (openTop) faces.erase(faces.begin() + 2, faces.begin() + 4);  // the two faces at z = 1
  return tds::File(tds::Object("Box", v, faces));
}

// An n x n square grid of side `size` in the X-Y plane at the origin, and
// `extra` vertices that only a face of no area names (stray vertices, as
// real models have them), and `unused` ones that no face names.
inline tds::Bytes Grid(int n, float size, const std::vector<tds::Vertex>& extra = {},
                       const std::vector<tds::Vertex>& unused = {}) {
  std::vector<tds::Vertex> v;
  std::vector<tds::Face> faces;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) v.push_back({size * float(i) / float(n), size * float(j) / float(n), 0});
  const auto at = [n](int i, int j) { return uint16_t(j * (n + 1) + i); };
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  }
  for (const auto& e : extra) {
    v.push_back(e);
    const auto stray = uint16_t(v.size() - 1);
    faces.push_back({stray, stray, stray});
  }
  v.insert(v.end(), unused.begin(), unused.end());
  return tds::File(tds::Object("Grid", v, faces));
}

// A unit sphere at the origin with a cone of length `cone` (from the
// surface) at each of `spikes` points along the axes and diagonals: a
// spiky model whose spikes are a few of its vertices only.
inline tds::Bytes SpikySphere(int spikes, float cone) {
  constexpr int kRings = 24, kSegments = 48;
  constexpr float kPi = 3.14159265f;
  std::vector<tds::Vertex> v;
  std::vector<tds::Face> faces;
  for (int r = 0; r <= kRings; ++r) {
    for (int s = 0; s < kSegments; ++s) {
      const float polar = kPi * float(r) / kRings, around = 2 * kPi * float(s) / kSegments;
      v.push_back({std::sin(polar) * std::cos(around), std::sin(polar) * std::sin(around), std::cos(polar)});
    }
  }
  const auto at = [](int r, int s) { return uint16_t(r * kSegments + (s % kSegments)); };
  for (int r = 0; r < kRings; ++r) {
    for (int s = 0; s < kSegments; ++s) {
      faces.push_back({at(r, s), at(r + 1, s), at(r + 1, s + 1)});
      faces.push_back({at(r, s), at(r + 1, s + 1), at(r, s + 1)});
    }
  }
  const float directions[][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1},
                                 {0.577f, 0.577f, 0.577f}, {-0.577f, 0.577f, -0.577f}};
  for (int k = 0; k < spikes && k < 8; ++k) {
    const float* d = directions[k];
    // A base of four points around the direction, just inside the sphere.
    const float side[3] = {d[1] - d[2], d[2] - d[0], d[0] - d[1]};
    const float up[3] = {d[1] * side[2] - d[2] * side[1], d[2] * side[0] - d[0] * side[2], d[0] * side[1] - d[1] * side[0]};
    const float sideLength = std::hypot(side[0], side[1], side[2]), upLength = std::hypot(up[0], up[1], up[2]);
    const auto base = uint16_t(v.size());
    for (int i = 0; i < 4; ++i) {
      const float a = kPi / 2 * float(i), c = 0.15f * std::cos(a) / sideLength, s = 0.15f * std::sin(a) / upLength;
      v.push_back({0.95f * d[0] + c * side[0] + s * up[0], 0.95f * d[1] + c * side[1] + s * up[1],
                   0.95f * d[2] + c * side[2] + s * up[2]});
    }
    v.push_back({(1 + cone) * d[0], (1 + cone) * d[1], (1 + cone) * d[2]});
    const auto tip = uint16_t(v.size() - 1);
    for (uint16_t i = 0; i < 4; ++i) faces.push_back({uint16_t(base + i), uint16_t(base + (i + 1) % 4), tip});
  }
  return tds::File(tds::Object("Spiky", v, faces));
}

}  // namespace viewer_tests
