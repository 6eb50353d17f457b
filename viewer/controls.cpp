#include "viewer/controls.h"

#include <X11/keysym.h>

#include <algorithm>

namespace viewer {

bool Controls::Handle(const XEvent& event, Atom closeAtom) {
  const View before = view;
  const bool wasRunning = running;
  if (event.type == ClientMessage && Atom(event.xclient.data.l[0]) == closeAtom) running = false;
  if (event.type == KeyPress) {
    const KeySym key = XLookupKeysym(const_cast<XKeyEvent*>(&event.xkey), 0);
    if (key == XK_q || key == XK_Escape) running = false;
    if (key == XK_u) view.up = NextAxis(view.up);
    if (key == XK_r) {
      const Axis up = view.up;
      view = start_;
      view.up = up;
    }
  }
  if (event.type == ButtonPress && event.xbutton.button == Button1) {
    dragging_ = true;
    lastX_ = event.xbutton.x;
    lastY_ = event.xbutton.y;
  }
  if (event.type == ButtonPress && event.xbutton.button == Button4) view.zoom = std::min(view.zoom * 1.15f, 20.0f);
  if (event.type == ButtonPress && event.xbutton.button == Button5) view.zoom = std::max(view.zoom / 1.15f, 0.05f);
  if (event.type == ButtonRelease && event.xbutton.button == Button1) dragging_ = false;
  if (event.type == MotionNotify && dragging_) {
    view.turnDegrees += 0.5f * float(event.xmotion.x - lastX_);
    view.tiltDegrees = std::clamp(view.tiltDegrees + 0.5f * float(event.xmotion.y - lastY_), -89.0f, 89.0f);
    lastX_ = event.xmotion.x;
    lastY_ = event.xmotion.y;
  }
  return running != wasRunning || view.turnDegrees != before.turnDegrees ||
         view.tiltDegrees != before.tiltDegrees || view.zoom != before.zoom || view.up != before.up;
}

}  // namespace viewer
