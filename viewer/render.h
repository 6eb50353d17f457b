// Draws a model with OpenGL into the current context: centred and scaled by
// its framing, lit from both sides by a key and a fill light through the
// file's vertex normals, seen as the view says.
#pragma once

#include <cstdint>
#include <vector>

#include "viewer/framing.h"
#include "viewer/model.h"

namespace viewer {

struct View {
  float turnDegrees = 35;  // about the model's up axis: a three-quarter view
  float tiltDegrees = 35;  // seen from above
  float zoom = 1;
  bool yUp = false;  // the file's Z axis up (3DS), or Y for models made Y-up
};

void Draw(const Model& model, const Framing& framing, const View& view, int width, int height);
// The current buffer as RGBA, top row first.
std::vector<uint8_t> ReadPixels(int width, int height);

}  // namespace viewer
