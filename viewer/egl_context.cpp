#include "viewer/egl_context.h"

#include <EGL/eglext.h>

#include <cstdlib>
#include <cstring>

namespace viewer {
namespace {

// Matches whole names in the space-separated list, since a bare strstr would also accept a prefix:
// "EGL_EXT_platform" inside "EGL_EXT_platform_base" is followed by '_', so the search moves on.
bool HasClientExtension(const char* name) {
  const char* all = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (all == nullptr) return false;
  const size_t length = std::strlen(name);
  for (const char* at = std::strstr(all, name); at != nullptr; at = std::strstr(at + 1, name)) {
    if ((at == all || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) return true;
  }
  return false;
}

}  // namespace

EglContext::~EglContext() {
  if (display_ == EGL_NO_DISPLAY) return;
  // Released first, because EGL defers destroying a surface or context that is still current.
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
  if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
  // No eglTerminate: the display lives as long as the process, and Mesa would
  // unload its driver, leaving the driver's own lasting allocations nameless
  // to the leak checker of the sanitized build.
}

bool EglContext::Start(EGLenum platform, void* nativeDisplay, EGLint surfaceType, bool smooth, std::string& error) {
  display_ = eglGetPlatformDisplay(platform, nativeDisplay, nullptr);
  if (display_ == EGL_NO_DISPLAY || eglInitialize(display_, nullptr, nullptr) != EGL_TRUE) {
    display_ = EGL_NO_DISPLAY;
    error = "cannot initialise EGL";
    return false;
  }
  if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
    error = "EGL offers no desktop OpenGL";
    return false;
  }
  // Smooth edges when the driver offers them and they are asked for, plain
  // ones otherwise.
  for (EGLint samples : {smooth ? 4 : 0, 0}) {
    const EGLint wanted[] = {EGL_SURFACE_TYPE, surfaceType, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                             EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_DEPTH_SIZE, 24,
                             EGL_SAMPLE_BUFFERS, samples > 0 ? 1 : 0, EGL_SAMPLES, samples, EGL_NONE};
    EGLint found = 0;
    if (eglChooseConfig(display_, wanted, &config_, 1, &found) == EGL_TRUE && found == 1) break;
    config_ = nullptr;
  }
  if (config_ == nullptr) {
    error = "EGL has no RGB configuration with a depth buffer";
    return false;
  }
  context_ = eglCreateContext(display_, config_, EGL_NO_CONTEXT, nullptr);
  if (context_ == EGL_NO_CONTEXT) {
    error = "cannot create an OpenGL context";
    return false;
  }
  return true;
}

bool EglContext::MakeCurrent(std::string& error) {
  if (eglMakeCurrent(display_, surface_, surface_, context_) != EGL_TRUE) {
    error = "cannot make the OpenGL context current";
    return false;
  }
  return true;
}

bool EglContext::InitHeadless(int width, int height, std::string& error) {
  if (!HasClientExtension("EGL_MESA_platform_surfaceless")) {
    error = "EGL cannot draw without a display (no EGL_MESA_platform_surfaceless)";
    return false;
  }
  if (!Start(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, EGL_PBUFFER_BIT, true, error)) return false;
  const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  surface_ = eglCreatePbufferSurface(display_, config_, size);
  if (surface_ == EGL_NO_SURFACE) {
    error = "cannot create an off-screen buffer of " + std::to_string(width) + " x " + std::to_string(height);
    return false;
  }
  return MakeCurrent(error);
}

bool EglContext::InitForX11(void* xDisplay, std::string& error) {
  // Plain edges: drawn in software, four samples a pixel cost a turning
  // window three times the processor time. And, unless the user chose, two
  // of Mesa's drawing threads rather than one a core: waking sixteen for each
  // small frame cost the turning teapot almost twice the processor time
  // (viewer/bench/window_bench.sh). A picture drawn later in this process
  // (the window failed) has them all again: Mesa reads this at its start.
  const bool chosen = std::getenv("LP_NUM_THREADS") != nullptr;
  if (!chosen) setenv("LP_NUM_THREADS", "2", 1);
  const bool started = Start(EGL_PLATFORM_X11_KHR, xDisplay, EGL_WINDOW_BIT, false, error);
  if (!chosen) unsetenv("LP_NUM_THREADS");
  return started;
}

EGLint EglContext::NativeVisualId() const {
  EGLint id = 0;
  eglGetConfigAttrib(display_, config_, EGL_NATIVE_VISUAL_ID, &id);
  return id;
}

bool EglContext::AttachWindow(unsigned long xWindow, std::string& error) {
  // The platform call takes a pointer to the window id, not the id itself.
  surface_ = eglCreatePlatformWindowSurface(display_, config_, &xWindow, nullptr);
  if (surface_ == EGL_NO_SURFACE) {
    error = "cannot draw into the window through EGL";
    return false;
  }
  return MakeCurrent(error);
}

void EglContext::SwapBuffers() { eglSwapBuffers(display_, surface_); }

}  // namespace viewer
