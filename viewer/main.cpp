// The GLTeapot viewer of the emulated BeOS platform. It reads the teapot
// data file at its fixed place and shows the model: in a window when a
// display is there, otherwise as a PNG picture beside the data file.
//   GLTeapot                         show the data file
//   GLTeapot --png FILE [DATAFILE]   render a picture, no display needed
// Exit status: 0 shown, 1 usage, 2 data file unreadable or malformed,
// 3 picture or window failed.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/beos_paths.h"
#include "viewer/model.h"
#include "viewer/png_io.h"
#include "viewer/render.h"
#include "viewer/window.h"

#if defined(__SANITIZE_ADDRESS__)
// Mesa and Xlib keep allocations for the life of the process; those are
// theirs, not leaks of ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libOSMesa.so\nleak:libX11.so\nleak:libLLVM\nleak:libgallium\n";
}
#endif

namespace {

constexpr const char* kDataFilePath = "/boot/beos/etc/teapot.data";
constexpr const char* kPictureName = "teapot.png";

bool LoadModel(const std::string& path, viewer::Model& model) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "GLTeapot: cannot read the data file " << path << "\n";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string error;
  if (!viewer::ParseDataFile(text.str(), model, error)) {
    std::cerr << "GLTeapot: " << path << ": " << error << "\n";
    return false;
  }
  return true;
}

int RenderPicture(const viewer::Model& model, const std::string& picturePath) {
  viewer::Renderer renderer;
  std::string error;
  if (!renderer.Init(640, 480, error)) {
    std::cerr << "GLTeapot: " << error << "\n";
    return 3;
  }
  renderer.Draw(model, 0.0f);
  viewer::Picture picture{renderer.Width(), renderer.Height(), renderer.TopDownPixels()};
  if (!viewer::WritePng(picturePath, picture, error)) {
    std::cerr << "GLTeapot: " << error << "\n";
    return 3;
  }
  std::cout << "GLTeapot: " << model.TriangleCount() << " triangles drawn to " << picturePath << "\n";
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
  viewer::Model model;
  if (!LoadModel(dataFile, model)) return 2;
  if (!viewer::DisplayAvailable()) {
    const std::string picture = dataFile.substr(0, dataFile.rfind('/') + 1) + kPictureName;
    return RenderPicture(model, picture);
  }
  std::string error;
  if (!viewer::RunWindow(model, "GLTeapot", error)) {
    std::cerr << "GLTeapot: " << error << "\n";
    return 3;
  }
  return 0;
}
