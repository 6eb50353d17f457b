// Draws a model with OpenGL into the current context: centred and scaled by
// its framing, lit from both sides by a key and a fill light through the
// file's vertex normals, seen as the view says.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "viewer/framing.h"
#include "viewer/model.h"

namespace viewer {

// The file's axis that is shown up: +Z is the 3DS convention, +Y that of
// models made Y-up; the others for models made upside down or on a side.
enum class Axis { kPlusZ, kPlusY, kPlusX, kMinusZ, kMinusY, kMinusX };
inline constexpr Axis kAxes[] = {Axis::kPlusZ, Axis::kPlusY, Axis::kPlusX, Axis::kMinusZ, Axis::kMinusY, Axis::kMinusX};
// "z", "y", "x", "-z", "-y", "-x".
const char* AxisName(Axis axis);
bool ParseAxis(const std::string& name, Axis& axis);
// The next in kAxes, after -x the first again.
Axis NextAxis(Axis axis);

struct View {
  float turnDegrees = 35;  // about the model's up axis: a three-quarter view
  float tiltDegrees = 35;  // seen from above
  float zoom = 1;
  Axis up = Axis::kPlusZ;
};

// What may cut a drawing short: a time it must be done by, and a question
// asked between pieces (the window: has the user asked for something?).
struct DrawBudget {
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  std::function<bool()> interrupted;
};
// How long a picture may take to draw, whatever the model: a real model of
// 2.4 M faces takes 1.7 to 2.7 s, a hostile one could take minutes.
inline constexpr std::chrono::seconds kDrawBudget{10};

// Draws the model; returns the triangles drawn, all of them unless the
// budget cut the drawing short (then the buffer holds what was drawn).
uint64_t Draw(const Model& model, const Framing& framing, const View& view, int width, int height,
              const DrawBudget& budget = {});
// The current buffer as RGBA, top row first.
std::vector<uint8_t> ReadPixels(int width, int height);

}  // namespace viewer
