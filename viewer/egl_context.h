// An OpenGL context through EGL (Mesa): on a pbuffer of Mesa's surfaceless
// platform for pictures without any display (with smooth edges, four
// samples a pixel), or on an X11 window, drawn directly by the window system
// (plain edges: the window is drawn many times a second).
#pragma once

#include <EGL/egl.h>

#include <string>

namespace viewer {

class EglContext {
 public:
  EglContext() = default;
  ~EglContext();
  EglContext(const EglContext&) = delete;
  EglContext& operator=(const EglContext&) = delete;

  // A current context drawing into a `width` x `height` off-screen buffer.
  [[nodiscard]] bool InitHeadless(int width, int height, std::string& error);
  // Chooses a window config on the X display `xDisplay` (a Display*); the
  // window must then be made with NativeVisualId() and passed to AttachWindow.
  [[nodiscard]] bool InitForX11(void* xDisplay, std::string& error);
  EGLint NativeVisualId() const;
  [[nodiscard]] bool AttachWindow(unsigned long xWindow, std::string& error);
  void SwapBuffers();

 private:
  [[nodiscard]] bool Start(EGLenum platform, void* nativeDisplay, EGLint surfaceType, bool smooth, std::string& error);
  [[nodiscard]] bool MakeCurrent(std::string& error);

  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLConfig config_ = nullptr;
  EGLContext context_ = EGL_NO_CONTEXT;
  EGLSurface surface_ = EGL_NO_SURFACE;
};

}  // namespace viewer
