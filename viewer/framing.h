// Where a model stands and how far it reaches, so that any model fills the
// view whatever its position and size.
#pragma once

#include <array>

#include "viewer/model.h"

namespace viewer {

struct Framing {
  std::array<float, 3> center{0, 0, 0};
  float radius = 1;  // of the sphere around `center` that the view must hold
};

// The extent is robust: per axis, the box between the 0.5th and the 99.5th
// percentile of the finite vertices' coordinates, so a handful of stray
// vertices far out cannot shrink the model to a dot. The centre is that box's
// centre; the radius is the farthest finite vertex inside the box from it.
Framing FrameModel(const Model& model);

}  // namespace viewer
