// What the keys and the mouse do to the window's view: drag with the first
// button to turn and tilt, the wheel zooms, u steps the up axis of the model
// shown through z, y, x, -z, -y, -x, r resets the view (keeping that axis),
// q or Escape closes. A new model starts from the view asked for.
#pragma once

#include <X11/Xlib.h>

#include "viewer/render.h"

namespace viewer {

class Controls {
 public:
  explicit Controls(const View& start) : view(start), start_(start) {}

  // True when the event changed the view (or asked to close).
  bool Handle(const XEvent& event, Atom closeAtom);
  void NewModel() { view = start_; }
  // The slow turn, paused while the user holds the model.
  void Tick() {
    if (!dragging_) view.turnDegrees += kTurnPerFrame;
  }
  bool Dragging() const { return dragging_; }

  // A full turn in 24 seconds at the window's 15 frames a second.
  static constexpr float kTurnPerFrame = 1.0f;

  bool running = true;
  View view;

 private:
  View start_;
  bool dragging_ = false;
  int lastX_ = 0, lastY_ = 0;
};

}  // namespace viewer
