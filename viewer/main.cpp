// The GLTeapot viewer of the emulated BeOS platform. It reads the teapot
// data file at its fixed place and shows the model: in a window when a
// display is there, otherwise as a PNG picture beside the data file.
//   GLTeapot                         show the data file
//   GLTeapot --png FILE [DATAFILE]   render a picture, no display needed
// A viewer started while another one shows the same data file has that one
// show it again and ends.
// Exit status: 0 shown, 1 usage, 2 data file unreadable or malformed,
// 3 picture or window failed.
#include <unistd.h>

#include <iostream>
#include <string>

#include "platform/beos_paths.h"
#include "viewer/egl_context.h"
#include "viewer/framing.h"
#include "viewer/model.h"
#include "viewer/png_io.h"
#include "viewer/render.h"
#include "viewer/window.h"
#include "viewer/window_lock.h"

#if defined(__SANITIZE_ADDRESS__)
// Mesa, EGL and Xlib keep allocations for the life of the process; those are
// theirs, not leaks of ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libEGL\nleak:libGLX\nleak:libGL.so\nleak:libglapi\nleak:libgallium\nleak:libLLVM\n"
         "leak:swrast_dri\nleak:libX11.so\nleak:libxcb\n";
}
// The viewer's messages stay its own: no list of the suppressions used.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace {

constexpr const char* kDataFilePath = "/boot/beos/etc/teapot.data";
constexpr const char* kPictureName = "teapot.png";
constexpr int kPictureWidth = 640, kPictureHeight = 480;

bool LoadModel(const std::string& path, viewer::Model& model) {
  std::string error;
  if (!viewer::ReadDataFile(path, model, error)) {
    std::cerr << "GLTeapot: " << path << ": " << error << "\n";
    return false;
  }
  return true;
}

int RenderPicture(const viewer::Model& model, const std::string& picturePath) {
  viewer::EglContext egl;
  std::string error;
  if (!egl.InitHeadless(kPictureWidth, kPictureHeight, error)) {
    std::cerr << "GLTeapot: " << error << "\n";
    return 3;
  }
  viewer::Draw(model, viewer::FrameModel(model), viewer::View{}, kPictureWidth, kPictureHeight);
  const viewer::Picture picture{kPictureWidth, kPictureHeight, viewer::ReadPixels(kPictureWidth, kPictureHeight)};
  if (!viewer::WritePng(picturePath, picture, error)) {
    std::cerr << "GLTeapot: " << error << "\n";
    return 3;
  }
  std::cout << "GLTeapot: " << model.FaceCount() << " faces drawn to " << picturePath << "\n";
  return 0;
}

// The window, unless another viewer already shows this data file: then that
// one is told to show it again. -1 when no window could be shown.
int ShowInWindow(void* display, const std::string& dataFile) {
  viewer::InstallRequestHandlers();
  viewer::WindowLock lock;
  long holder = 0;
  std::string error;
  switch (lock.TakeOrNotify(viewer::LockPathFor(dataFile), holder, error)) {
    case viewer::WindowLock::Outcome::kOtherWindowTold:
      std::cout << "GLTeapot: the open window (process " << holder << ") shows the new model\n";
      return 0;
    case viewer::WindowLock::Outcome::kFailed:
      std::cerr << "GLTeapot: " << error << "; opening a window of its own\n";
      break;
    case viewer::WindowLock::Outcome::kOurs:
      break;
  }
  viewer::Model model;
  if (!LoadModel(dataFile, model)) return 2;
  if (viewer::RunWindow(display, dataFile, model, error) == viewer::WindowResult::kCannotShow) {
    std::cerr << "GLTeapot: " << error << "\n";
    return -1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dataFile = platform::ResolveBeosPath(kDataFilePath);
  if (argc >= 2 && std::string(argv[1]) == "--png") {
    if (argc < 3 || argc > 4) {
      std::cerr << "usage: GLTeapot [--png FILE [DATAFILE]]\n";
      return 1;
    }
    viewer::Model model;
    if (!LoadModel(argc == 4 ? argv[3] : dataFile, model)) return 2;
    return RenderPicture(model, argv[2]);
  }
  if (argc != 1) {
    std::cerr << "usage: GLTeapot [--png FILE [DATAFILE]]\n";
    return 1;
  }
  const std::string picture = dataFile.substr(0, dataFile.rfind('/') + 1) + kPictureName;
  const bool displayNamed = getenv("DISPLAY") != nullptr && getenv("DISPLAY")[0] != '\0';
  if (displayNamed) {
    if (void* display = viewer::OpenDisplay()) {
      const int status = ShowInWindow(display, dataFile);
      viewer::CloseDisplay(display);
      if (status >= 0) return status;
    } else {
      std::cerr << "GLTeapot: cannot open the display " << getenv("DISPLAY") << "\n";
    }
    std::cerr << "GLTeapot: drawing a picture instead\n";
  }
  viewer::Model model;
  if (!LoadModel(dataFile, model)) return 2;
  return RenderPicture(model, picture);
}
