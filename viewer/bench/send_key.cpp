// Sends a press of the key named (default q) to every top-level window of
// class GLTeapot on $DISPLAY, as a user would; exits 1 when there is none.
//   send_key [KEYSYM]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cstdio>
#include <cstring>
int main(int argc, char** argv) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 2;
  KeySym key = XStringToKeysym(argc > 1 ? argv[1] : "q");
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n);
  int sent = 0;
  for (unsigned i = 0; i < n; ++i) {
    XClassHint hint{};
    char* name = nullptr;
    if (XGetClassHint(d, children[i], &hint) && std::strcmp(hint.res_class, "GLTeapot") == 0) {
      XEvent e{};
      e.xkey.type = KeyPress; e.xkey.display = d; e.xkey.window = children[i]; e.xkey.root = root;
      e.xkey.keycode = XKeysymToKeycode(d, key);
      XSendEvent(d, children[i], True, KeyPressMask, &e);
      ++sent;
    }
    if (name) XFree(name);
  }
  XCloseDisplay(d);
  return sent > 0 ? 0 : 1;
}
