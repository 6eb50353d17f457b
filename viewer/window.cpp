#include "viewer/window.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "viewer/controls.h"
#include "viewer/egl_context.h"
#include "viewer/framing.h"
#include "viewer/render.h"
#include "viewer/shown_name.h"
#include "viewer/shown_text.h"
#include "viewer/window_lock.h"

namespace viewer {

void* OpenDisplay() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || name[0] == '\0') return nullptr;
  // An X server resets when its last client leaves and refuses connections
  // while it does; a connection tried in that moment succeeds a little later.
  // That moment is short: a display that does not answer within a few
  // tenths of a second is not there (a stale DISPLAY, as in a terminal
  // multiplexer or over a closed ssh connection), and the picture is drawn.
  for (int attempt = 0;; ++attempt) {
    if (Display* display = XOpenDisplay(nullptr)) return display;
    if (attempt == kDisplayAttempts - 1) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void CloseDisplay(void* display) { XCloseDisplay(static_cast<Display*>(display)); }

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kFrame = std::chrono::microseconds(1000000 / kFramesPerSecond);
// How often the data file is looked at for a replacement.
constexpr auto kLookEvery = std::chrono::milliseconds(300);
// A model that takes longer than this to draw, frames in a row, is not
// turned: it is drawn again only when the view changes (and turns again once
// such a frame is quick: a busy moment of the machine stops nothing for good).
constexpr auto kTooSlowToTurn = std::chrono::milliseconds(150);
constexpr int kSlowFramesInARow = 3;
constexpr auto kNoTurnAtAll = std::chrono::seconds(1);

// "GLTeapot: NAME — N faces", in UTF-8, and "(D of M drawn)" when the budget
// cut the drawing short.
std::string Title(const std::string& dataFile, const Model& model, uint64_t drawn) {
  std::string title = "GLTeapot: " + meshvane::EscapeControls(ModelName(model, dataFile)) + " \u2014 " + std::to_string(model.FaceCount()) + " faces";
  if (drawn < model.DrawnFaceCount()) {
    title += " (" + std::to_string(drawn) + " of " + std::to_string(model.DrawnFaceCount()) + " drawn)";
  }
  return title;
}

void SetTitle(Display* display, Window window, const std::string& title) {
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const auto* bytes = reinterpret_cast<const unsigned char*>(title.data());
  const int length = int(title.size());
  XChangeProperty(display, window, XA_WM_NAME, utf8, 8, PropModeReplace, bytes, length);
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace, bytes,
                  length);
}

// The window's X resources; freed in reverse order of making.
struct XWindow {
  Display* display = nullptr;
  Colormap colormap = 0;
  Window window = 0;
  ~XWindow() {
    if (window != 0) XDestroyWindow(display, window);
    if (colormap != 0) XFreeColormap(display, colormap);
  }
};

bool MakeWindow(Display* display, EglContext& egl, XWindow& made, std::string& error) {
  made.display = display;
  XVisualInfo wanted{};
  wanted.visualid = VisualID(egl.NativeVisualId());
  int found = 0;
  XVisualInfo* visual = XGetVisualInfo(display, VisualIDMask, &wanted, &found);
  if (visual == nullptr || found < 1) {
    error = "the display has no visual for OpenGL";
    return false;
  }
  const Window root = RootWindow(display, visual->screen);
  made.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
  XSetWindowAttributes attributes{};
  attributes.colormap = made.colormap;
  attributes.background_pixel = 0;
  attributes.border_pixel = 0;
  attributes.event_mask = ExposureMask | StructureNotifyMask | VisibilityChangeMask | KeyPressMask | ButtonPressMask |
                          ButtonReleaseMask | Button1MotionMask;
  made.window = XCreateWindow(display, root, 0, 0, 640, 480, 0, visual->depth, InputOutput, visual->visual,
                              CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
  XFree(visual);
  XClassHint names{};
  names.res_name = const_cast<char*>("GLTeapot");
  names.res_class = const_cast<char*>("GLTeapot");
  XSetClassHint(display, made.window, &names);
  return egl.AttachWindow(made.window, error);
}

// Reads the data file again; a file that does not read keeps the model shown.
bool Reload(const std::string& dataFile, Model& model, Framing& framing) {
  Model fresh;
  std::string error;
  if (!ReadDataFile(dataFile, fresh, error)) {
    std::cerr << "GLTeapot: " << ShownOnError(dataFile + ": " + error) << "; still showing the model before\n";
    return false;
  }
  model = std::move(fresh);
  framing = FrameModel(model);
  return true;
}

// Whether the user has asked for something since the events were last
// taken: a drawing in progress then stops, and the request is seen at once.
bool InputWaiting(Display* display) {
  if (stopRequested) return true;
  XEvent event;
  const long asks = KeyPressMask | ButtonPressMask | ButtonReleaseMask | Button1MotionMask | StructureNotifyMask;
  if (XCheckMaskEvent(display, asks, &event)) {
    XPutBackEvent(display, &event);
    return true;
  }
  return XCheckTypedEvent(display, ClientMessage, &event) ? (XPutBackEvent(display, &event), true) : false;
}

}  // namespace

WindowResult RunWindow(void* xDisplay, const std::string& dataFile, Model& model, const View& start,
                       const std::function<void()>& onShown, std::string& error) {
  auto* display = static_cast<Display*>(xDisplay);
  XWindow made;
  EglContext egl;  // ends before the window it draws into
  if (!egl.InitForX11(display, error) || !MakeWindow(display, egl, made, error)) return WindowResult::kCannotShow;
  SetTitle(display, made.window, Title(dataFile, model, model.DrawnFaceCount()));
  Atom closeAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, made.window, &closeAtom, 1);
  XMapWindow(display, made.window);

  Framing framing = FrameModel(model);
  FileStamp shown = model.stamp;
  std::string title;
  auto lastLook = Clock::now();
  auto nextFrame = Clock::now();
  int width = 640, height = 480;
  bool mapped = false, hidden = false, redraw = true, everShown = false;
  int slowFrames = 0;
  Controls controls(start);
  while (controls.running && !stopRequested) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == ConfigureNotify && event.xconfigure.width > 0 && event.xconfigure.height > 0 &&
          (event.xconfigure.width != width || event.xconfigure.height != height)) {
        width = event.xconfigure.width;
        height = event.xconfigure.height;
        redraw = true;
      }
      if (event.type == MapNotify) mapped = redraw = true;
      if (event.type == UnmapNotify) mapped = false;
      if (event.type == VisibilityNotify) {
        hidden = event.xvisibility.state == VisibilityFullyObscured;
        redraw = redraw || !hidden;
      }
      if (event.type == Expose) redraw = true;
      if (controls.Handle(event, closeAtom)) redraw = true;
      if (mapped && !everShown) {
        everShown = true;
        if (onShown) onShown();
      }
    }
    if (!controls.running || stopRequested) break;
    // Replaced under us (a new conversion), or told so by a later viewer.
    const auto now = Clock::now();
    if (reloadRequested || now - lastLook >= kLookEvery) {
      lastLook = now;
      const FileStamp stamp = StampOf(dataFile);
      if (reloadRequested || !(stamp == shown)) {
        reloadRequested = 0;
        shown = stamp;
        if (Reload(dataFile, model, framing)) {
          controls.NewModel();
          slowFrames = 0;
          redraw = true;
          title.clear();
        }
      }
    }
    const bool slow = slowFrames >= kSlowFramesInARow;
    const bool turning = !slow && !controls.Dragging();
    const bool due = Clock::now() >= nextFrame;
    if (mapped && !hidden && (redraw || turning) && due) {
      const auto began = Clock::now();
      DrawBudget budget;
      budget.deadline = began + kDrawBudget;
      budget.interrupted = [display] { return InputWaiting(display); };
      const uint64_t drawn = Draw(model, framing, controls.view, width, height, budget);
      const auto took = Clock::now() - began;
      if (drawn == model.DrawnFaceCount() || Clock::now() >= budget.deadline) {
        egl.SwapBuffers();
        redraw = false;
        // A frame of a second or more is not waited for twice.
        slowFrames = took > kNoTurnAtAll ? kSlowFramesInARow : took > kTooSlowToTurn ? slowFrames + 1 : 0;
        if (turning) controls.Tick();
        if (std::string latest = Title(dataFile, model, drawn); latest != title) {
          title = std::move(latest);
          SetTitle(display, made.window, title);
        }
      } else {
        redraw = true;  // the user asked for something: seen at once, then drawn again
      }
      nextFrame = began + kFrame;
    }
    // Sleep until the next frame is due, an event comes, or the data file
    // is to be looked at; a signal ends the sleep too.
    const bool animating =
        mapped && !hidden && (redraw || (slowFrames < kSlowFramesInARow && !controls.Dragging()));
    auto until = lastLook + kLookEvery;
    if (animating) until = std::min(until, nextFrame);
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (XPending(display) == 0 && wait > 0) {
      pollfd events{ConnectionNumber(display), POLLIN, 0};
      poll(&events, 1, int(std::min<long long>(wait, 1000)) + 1);
    }
  }
  return WindowResult::kClosed;
}

}  // namespace viewer
