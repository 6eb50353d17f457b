// The window's keys and mouse on synthetic events, without a display: what
// each does to the view, and that a new model starts from the view asked for.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <vector>

#include "viewer/controls.h"

namespace {

// With no display there is no server to hand out an atom, so the tests choose the value and pass
// the same one to every Handle call.
constexpr Atom kClose = 77;

// Fields not named here stay zero, modifiers and time included, so a case depends on nothing but
// type, button and position.
XEvent Button(int type, unsigned button, int x = 0, int y = 0) {
  XEvent e{};
  e.type = type;
  e.xbutton.button = button;
  e.xbutton.x = x;
  e.xbutton.y = y;
  return e;
}
// The position is absolute, as X reports it; how far the mouse moved comes from the press or
// motion before it.
XEvent Motion(int x, int y) {
  XEvent e{};
  e.type = MotionNotify;
  e.xmotion.x = x;
  e.xmotion.y = y;
  return e;
}
// Only the first data word is set, as that is where a window manager's protocol message carries
// its atom.
XEvent Close() {
  XEvent e{};
  e.type = ClientMessage;
  e.xclient.data.l[0] = long(kClose);
  return e;
}

// The expected values follow from half a degree a pixel: from (10, 10) to (50, 30) is 40 right and
// 20 down, so 20 degrees of turn and 10 of tilt. A pull of 1000 down would add 500 degrees but is
// held at 89. Each wheel step multiplies or divides the zoom by 1.15, so two steps down give about
// 0.756.
TEST(ViewerControls, TheMouseTurnsTiltsAndZooms) {
  const viewer::View start;
  struct Case {
    const char* name;
    std::vector<XEvent> events;
    float turn, tilt, zoom;  // the view after them
    bool dragging;
  } cases[] = {
      {"a drag right and down turns and tilts", {Button(ButtonPress, Button1, 10, 10), Motion(50, 30)},
       start.turnDegrees + 20, start.tiltDegrees + 10, 1, true},
      {"released, the mouse moves nothing",
       {Button(ButtonPress, Button1, 10, 10), Button(ButtonRelease, Button1, 10, 10), Motion(90, 90)},
       start.turnDegrees, start.tiltDegrees, 1, false},
      {"motion without a press moves nothing", {Motion(90, 90)}, start.turnDegrees, start.tiltDegrees, 1, false},
      {"the tilt stops short of straight down", {Button(ButtonPress, Button1, 0, 0), Motion(0, 1000)},
       start.turnDegrees, 89, 1, true},
      {"the wheel up zooms in", {Button(ButtonPress, Button4)}, start.turnDegrees, start.tiltDegrees, 1.15f, false},
      {"the wheel down zooms out", {Button(ButtonPress, Button5), Button(ButtonPress, Button5)}, start.turnDegrees,
       start.tiltDegrees, 1 / (1.15f * 1.15f), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    viewer::Controls controls(start);
    bool changed = false;
    // Handle stands before `|| changed` on purpose: the other way round, the first event that
    // changed the view would short-circuit the rest and they would never be handled.
    for (const XEvent& e : c.events) changed = controls.Handle(e, kClose) || changed;
    EXPECT_FLOAT_EQ(controls.view.turnDegrees, c.turn);
    EXPECT_FLOAT_EQ(controls.view.tiltDegrees, c.tilt);
    EXPECT_FLOAT_EQ(controls.view.zoom, c.zoom);
    EXPECT_EQ(controls.Dragging(), c.dragging);
    // Exact comparison works here because an unmoved case copies its numbers from `start`. The
    // zoom column is written as plain 1, so it relies on the default view having a zoom of 1.
    const bool moved = c.turn != start.turnDegrees || c.tilt != start.tiltDegrees || c.zoom != start.zoom;
    EXPECT_EQ(changed, moved) << "a change of the view asks for a frame, and nothing else does";
    EXPECT_TRUE(controls.running);
  }
}

// One Tick turns the view by kTurnPerFrame; a second, made while the button is down, must add
// nothing, so both checks expect the same angle. The press alone is enough, with no motion after
// it.
TEST(ViewerControls, TheTurnPausesWhileTheModelIsHeld) {
  viewer::Controls controls{viewer::View{}};
  controls.Tick();
  EXPECT_FLOAT_EQ(controls.view.turnDegrees, viewer::View{}.turnDegrees + viewer::Controls::kTurnPerFrame);
  controls.Handle(Button(ButtonPress, Button1), kClose);
  controls.Tick();
  EXPECT_FLOAT_EQ(controls.view.turnDegrees, viewer::View{}.turnDegrees + viewer::Controls::kTurnPerFrame);
}

TEST(ViewerControls, TheWindowsCloseButtonEndsIt) {
  viewer::Controls controls{viewer::View{}};
  XEvent other = Close();
  other.xclient.data.l[0] = long(kClose + 1);  // another protocol's message
  controls.Handle(other, kClose);
  EXPECT_TRUE(controls.running);
  // Handle returns true here although the view has not moved.
  EXPECT_TRUE(controls.Handle(Close(), kClose));
  EXPECT_FALSE(controls.running);
}

// The keys go through XLookupKeysym, which needs the display's keyboard map:
// they are tried where a display is (the window test); here the view's
// resets, which the keys and a new model share, on the mouse alone.
TEST(ViewerControls, ANewModelStartsFromTheViewAskedFor) {
  viewer::View start;
  start.up = viewer::Axis::kMinusY;
  viewer::Controls controls(start);
  // The drag and the wheel step move turn, tilt and zoom off their starting values, and the line
  // before NewModel does the same for `up`. Each check at the end thus shows a real reset, not a
  // value that was never touched.
  controls.Handle(Button(ButtonPress, Button1, 0, 0), kClose);
  controls.Handle(Motion(40, 40), kClose);
  controls.Handle(Button(ButtonRelease, Button1, 40, 40), kClose);
  controls.Handle(Button(ButtonPress, Button4), kClose);
  controls.view.up = viewer::Axis::kPlusX;  // as u would have it
  controls.NewModel();
  EXPECT_FLOAT_EQ(controls.view.turnDegrees, start.turnDegrees);
  EXPECT_FLOAT_EQ(controls.view.tiltDegrees, start.tiltDegrees);
  EXPECT_FLOAT_EQ(controls.view.zoom, start.zoom);
  EXPECT_EQ(controls.view.up, viewer::Axis::kMinusY);
}

TEST(ViewerControls, TheAxesStepInTurnAndComeRound) {
  viewer::Axis axis = viewer::Axis::kPlusZ;
  std::string seen;
  // Seven names from six axes: the last must be z again, which shows that the step after -x wraps
  // round. The name is taken before the axis steps, so the list begins with the starting axis.
  for (int i = 0; i < 7; ++i, axis = viewer::NextAxis(axis)) seen += std::string(viewer::AxisName(axis)) + " ";
  EXPECT_EQ(seen, "z y x -z -y -x z ");
  for (const char* name : {"z", "y", "x", "-z", "-y", "-x"}) {
    viewer::Axis parsed = viewer::Axis::kPlusZ;
    EXPECT_TRUE(viewer::ParseAxis(name, parsed)) << name;
    EXPECT_STREQ(viewer::AxisName(parsed), name);
  }
  // Names must match whole and in lower case, and a positive axis is written without a sign.
  for (const char* name : {"", "+z", "Z", "w", "--y", "zz"}) {
    viewer::Axis parsed = viewer::Axis::kPlusZ;
    EXPECT_FALSE(viewer::ParseAxis(name, parsed)) << name;
  }
}

}  // namespace
