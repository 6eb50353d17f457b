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

#include "viewer/egl_context.h"
#include "viewer/framing.h"
#include "viewer/render.h"
#include "viewer/shown_text.h"
#include "viewer/window_lock.h"

namespace viewer {

void* OpenDisplay() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || name[0] == '\0') return nullptr;
  // An X server resets when its last client leaves and refuses connections
  // while it does; a connection tried in that moment succeeds a little later.
  // (A quick look whether the display is there, closed again before the real
  // connection, made exactly that moment for ourselves.)
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (Display* display = XOpenDisplay(nullptr)) return display;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return nullptr;
}

void CloseDisplay(void* display) { XCloseDisplay(static_cast<Display*>(display)); }

namespace {

// "GLTeapot: FILE — N faces", in UTF-8.
std::string Title(const std::string& dataFile, const Model& model) {
  return "GLTeapot: " + dataFile + " \u2014 " + std::to_string(model.FaceCount()) + " faces";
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
  attributes.event_mask =
      ExposureMask | StructureNotifyMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | Button1MotionMask;
  made.window = XCreateWindow(display, root, 0, 0, 640, 480, 0, visual->depth, InputOutput, visual->visual,
                              CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
  XFree(visual);
  XClassHint names{};
  names.res_name = const_cast<char*>("GLTeapot");
  names.res_class = const_cast<char*>("GLTeapot");
  XSetClassHint(display, made.window, &names);
  return egl.AttachWindow(made.window, error);
}

// What the keys and the mouse do to the view.
class Controls {
 public:
  bool running = true;
  View view;
  bool modelYUp = false;  // the up axis chosen with y, for the model shown only

  explicit Controls(const View& start) : view(start), start_(start) { modelYUp = start.yUp; }
  // A new model starts with the up axis it was asked with.
  void NewModel() { view.yUp = modelYUp = start_.yUp; }

  void Handle(const XEvent& event, Atom closeAtom) {
    if (event.type == ClientMessage && Atom(event.xclient.data.l[0]) == closeAtom) running = false;
    if (event.type == KeyPress) {
      KeySym key = XLookupKeysym(const_cast<XKeyEvent*>(&event.xkey), 0);
      if (key == XK_q || key == XK_Escape) running = false;
      if (key == XK_y) view.yUp = modelYUp = !view.yUp;
      if (key == XK_r) {
        view = start_;
        view.yUp = modelYUp;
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
  }
  // The slow turn, paused while the user holds the model.
  void Tick() {
    if (!dragging_) view.turnDegrees += 0.5f;  // a full turn in about 25 seconds
  }

 private:
  View start_;
  bool dragging_ = false;
  int lastX_ = 0, lastY_ = 0;
};

// Reads the data file again; a file that does not read keeps the model shown.
bool Reload(const std::string& dataFile, Model& model, Framing& framing, Display* display, Window window) {
  Model fresh;
  std::string error;
  if (!ReadDataFile(dataFile, fresh, error)) {
    std::cerr << "GLTeapot: " << ShownOnError(dataFile + ": " + error) << "; still showing the model before\n";
    return false;
  }
  model = std::move(fresh);
  framing = FrameModel(model);
  SetTitle(display, window, Title(dataFile, model));
  return true;
}

}  // namespace

WindowResult RunWindow(void* xDisplay, const std::string& dataFile, Model& model, const View& start,
                       std::string& error) {
  auto* display = static_cast<Display*>(xDisplay);
  XWindow made;
  EglContext egl;  // ends before the window it draws into
  if (!egl.InitForX11(display, error) || !MakeWindow(display, egl, made, error)) return WindowResult::kCannotShow;
  SetTitle(display, made.window, Title(dataFile, model));
  Atom closeAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, made.window, &closeAtom, 1);
  XMapWindow(display, made.window);

  Framing framing = FrameModel(model);
  FileStamp shown = model.stamp;
  auto lastLook = std::chrono::steady_clock::now();
  int width = 640, height = 480;
  Controls controls(start);
  while (controls.running && !stopRequested) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == ConfigureNotify && event.xconfigure.width > 0 && event.xconfigure.height > 0) {
        width = event.xconfigure.width;
        height = event.xconfigure.height;
      }
      controls.Handle(event, closeAtom);
    }
    // Replaced under us (a new conversion), or told so by a later viewer.
    const auto now = std::chrono::steady_clock::now();
    if (reloadRequested || now - lastLook > std::chrono::milliseconds(300)) {
      lastLook = now;
      const FileStamp stamp = StampOf(dataFile);
      if (reloadRequested || !(stamp == shown)) {
        reloadRequested = 0;
        shown = stamp;
        if (Reload(dataFile, model, framing, display, made.window)) controls.NewModel();
      }
    }
    Draw(model, framing, controls.view, width, height);
    egl.SwapBuffers();
    controls.Tick();
    pollfd events{ConnectionNumber(display), POLLIN, 0};
    poll(&events, 1, 33);
  }
  return WindowResult::kClosed;
}

}  // namespace viewer
