// Where a model stands and how far it reaches, so that any model fills the
// view whatever its position and size, and stays inside it at every turn.
#pragma once

#include <array>

#include "viewer/model.h"

namespace viewer {

struct Framing {
  std::array<float, 3> center{0, 0, 0};
  float radius = 1;  // of the sphere around `center` that the view must hold
};

// Framed on what is drawn: the corners of the triangles drawn that have an
// area (so vertices no triangle uses, and stray points named by a face of
// no area, count for nothing). Outliers are left out only where they are a
// small share far beyond the rest: a corner more than kOutlierFactor times
// the median distance from the median point, when at most kOutlierShare of
// the corners lie that far; a model's own spikes, a few times its body,
// stay in. The result is the centre of the box of the corners kept and the
// radius of the sphere about it that holds them all: the view fits that
// sphere, so no turn takes any of them out of the frame.
inline constexpr double kOutlierFactor = 50;
inline constexpr double kOutlierShare = 0.01;
Framing FrameModel(const Model& model);

}  // namespace viewer
