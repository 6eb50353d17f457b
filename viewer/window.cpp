#include "viewer/window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "viewer/render.h"

namespace viewer {

bool DisplayAvailable() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || name[0] == '\0') return false;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XCloseDisplay(display);
  return true;
}

namespace {

// 0x00RRGGBB words as a 24- or 32-bit little-endian true-colour visual wants.
void ToXPixels(const std::vector<uint8_t>& rgba, char* out) {
  const size_t pixels = rgba.size() / 4;
  for (size_t i = 0; i < pixels; ++i) {
    out[i * 4 + 0] = char(rgba[i * 4 + 2]);
    out[i * 4 + 1] = char(rgba[i * 4 + 1]);
    out[i * 4 + 2] = char(rgba[i * 4 + 0]);
    out[i * 4 + 3] = 0;
  }
}

}  // namespace

bool RunWindow(const Model& model, const std::string& title, std::string& error) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    error = "cannot open the display";
    return false;
  }
  const int screen = DefaultScreen(display);
  Visual* visual = DefaultVisual(display, screen);
  const int depth = DefaultDepth(display, screen);
  if (visual->c_class != TrueColor || (depth != 24 && depth != 32) || visual->red_mask != 0xFF0000) {
    error = "the display needs a 24-bit true-colour visual";
    XCloseDisplay(display);
    return false;
  }
  int width = 640, height = 480;
  Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, unsigned(width), unsigned(height), 0,
                                      BlackPixel(display, screen), BlackPixel(display, screen));
  XStoreName(display, window, title.c_str());
  XSelectInput(display, window, ExposureMask | StructureNotifyMask | KeyPressMask);
  Atom closeAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &closeAtom, 1);
  XMapWindow(display, window);
  GC gc = XCreateGC(display, window, 0, nullptr);

  auto renderer = std::make_unique<Renderer>();
  if (!renderer->Init(width, height, error)) return false;

  float turn = 0;
  bool running = true;
  while (running) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == ClientMessage && Atom(event.xclient.data.l[0]) == closeAtom) running = false;
      if (event.type == KeyPress) {
        KeySym key = XLookupKeysym(&event.xkey, 0);
        if (key == XK_q || key == XK_Escape) running = false;
      }
      if (event.type == ConfigureNotify && (event.xconfigure.width != width || event.xconfigure.height != height) &&
          event.xconfigure.width > 0 && event.xconfigure.height > 0) {
        width = event.xconfigure.width;
        height = event.xconfigure.height;
        renderer = std::make_unique<Renderer>();
        if (!renderer->Init(width, height, error)) return false;
      }
    }
    if (!running) break;
    renderer->Draw(model, turn);
    const std::vector<uint8_t> rgba = renderer->TopDownPixels();
    // XDestroyImage frees the pixel memory, so it comes from malloc.
    auto* pixels = static_cast<char*>(std::malloc(rgba.size()));
    ToXPixels(rgba, pixels);
    XImage* image = XCreateImage(display, visual, unsigned(depth), ZPixmap, 0, pixels, unsigned(width),
                                 unsigned(height), 32, 0);
    XPutImage(display, window, gc, image, 0, 0, 0, 0, unsigned(width), unsigned(height));
    XDestroyImage(image);
    XFlush(display);
    turn += 1.0f;  // a full turn in about twelve seconds
    std::this_thread::sleep_for(std::chrono::milliseconds(33));
  }
  XFreeGC(display, gc);
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  return true;
}

}  // namespace viewer
