// The GLTeapot viewer of the emulated BeOS platform. It reads the teapot
// data file at its fixed place and shows the model: in a window when a
// display is there, otherwise as a PNG picture beside the data file.
// A viewer started while another one shows the same data file has that one
// show it again and ends.
// Exit status: 0 shown, 1 usage, 2 data file unreadable or malformed,
// 3 picture or window failed.
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "platform/root/beos_paths.h"
#include "viewer/egl_context.h"
#include "viewer/framing.h"
#include "viewer/model.h"
#include "viewer/picture_file.h"
#include "viewer/ready_signal.h"
#include "viewer/render.h"
#include "viewer/shown_name.h"
#include "viewer/shown_text.h"
#include "viewer/window.h"
#include "viewer/window_lock.h"

#ifndef MESHVANE_VERSION
#error "the build must define MESHVANE_VERSION"
#endif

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

constexpr const char* kPictureName = "teapot.png";
constexpr int kLargestSide = 8192;
// A data file replaced this many times while its picture was drawn is left
// to the viewer of the latest.
constexpr int kDrawings = 10;

constexpr const char* kUsage =
    "Usage: GLTeapot [--up AXIS]\n"
    "       GLTeapot --png FILE [--up AXIS] [--size WxH] [DATAFILE]\n"
    "       GLTeapot --help | --version\n";

void WriteHelp() {
  std::cout << kUsage
            << "\n"
               "Shows the teapot data file that meshvane writes (ROOT" << platform::kDataFilePath << "):\n"
               "in a window when DISPLAY is set, otherwise as the picture ROOT/boot/beos/etc/teapot.png.\n"
               "With --png, draws DATAFILE (or that data file) into the picture FILE.\n"
               "\n"
               "  --up AXIS   the model's up axis: z (the 3DS convention, the default), y, x,\n"
               "              or -z, -y, -x for a model made upside down\n"
               "  --size WxH  the picture's size in pixels (640x480)\n"
               "\n"
               "In the window: drag to turn, the wheel zooms, u steps the up axis of the model\n"
               "shown through z, y, x, -z, -y, -x, r resets the view, q or Escape closes.\n"
               "A drawing that would take longer than 10 s is cut short, and says so.\n"
               "\n"
               "The emulated root is the converter's: $MESHVANE_BEOS_ROOT when set.\n"
               "\n"
               "Exit status:\n"
               "  0  shown or drawn\n"
               "  1  the command line was not understood\n"
               "  2  the data file cannot be read or is malformed\n"
               "  3  the picture or the window could not be made\n";
}

struct Options {
  std::optional<std::string> picture;  // --png
  std::optional<std::string> dataFile;
  viewer::View view;
  int width = 640, height = 480;
};

bool ParseSize(const std::string& text, int& width, int& height) {
  const size_t x = text.find('x');
  if (x == std::string::npos || x == 0 || x + 1 == text.size() || x > 4 || text.size() - x - 1 > 4) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (i != x && (text[i] < '0' || text[i] > '9')) return false;
  width = std::stoi(text.substr(0, x));
  height = std::stoi(text.substr(x + 1));
  return width >= 1 && height >= 1 && width <= kLargestSide && height <= kLargestSide;
}

// Options in any order; false, with a reason, on anything else.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
  bool sizeGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--png" && hasValue) {
      options.picture = argv[++i];
    } else if (arg == "--up" && hasValue) {
      const std::string axis = argv[++i];
      if (!viewer::ParseAxis(axis, options.view.up)) {
        error = "--up takes z, y, x, -z, -y or -x, not \"" + axis + "\"";
        return false;
      }
    } else if (arg == "--size" && hasValue) {
      if (!ParseSize(argv[++i], options.width, options.height)) {
        error = "--size takes WIDTHxHEIGHT, each 1 to " + std::to_string(kLargestSide);
        return false;
      }
      sizeGiven = true;
    } else if (!arg.empty() && arg[0] != '-' && !options.dataFile) {
      options.dataFile = arg;
    } else {
      error = arg[0] == '-' && !hasValue && (arg == "--png" || arg == "--up" || arg == "--size")
                  ? arg + " needs a value"
                  : "unexpected \"" + arg + "\"";
      return false;
    }
  }
  if (!options.picture && (options.dataFile || sizeGiven)) {
    error = options.dataFile ? "a data file is named only with --png" : "--size is for --png";
    return false;
  }
  return true;
}

bool LoadModel(const std::string& path, viewer::Model& model) {
  std::string error;
  if (!viewer::ReadDataFile(path, model, error)) {
    std::cerr << "GLTeapot: " << viewer::ShownOnError(path + ": " + error) << "\n";
    return false;
  }
  return true;
}

// A line saying where the model went (the picture, or the open window)
// reaches the user only while it is worth reading: on a terminal, while this viewer, or the program that
// started it and waits for it, runs in the terminal's foreground. A viewer
// the converter left running in the background after it ended would print
// it after the shell's prompt, so it says nothing there.
bool LineIsSeenInTime() {
  if (!isatty(STDOUT_FILENO)) return true;
  const pid_t foreground = tcgetpgrp(STDOUT_FILENO);
  if (foreground < 0) return true;  // not our terminal: no prompt of ours to come after
  return foreground == getpgrp() || getpgid(getppid()) == foreground;
}

// Draws the data file and puts the picture at `picturePath`, again while the
// data file is replaced under it, so the picture is always of the latest.
int RenderPicture(const std::string& dataFile, const std::string& picturePath, const Options& options) {
  viewer::EglContext egl;
  std::string error;
  bool contextMade = false;
  for (int drawing = 0; drawing < kDrawings; ++drawing) {
    viewer::Model model;
    if (!LoadModel(dataFile, model)) return 2;
    if (!contextMade && !(contextMade = egl.InitHeadless(options.width, options.height, error))) {
      std::cerr << "GLTeapot: " << viewer::ShownOnError(error) << "\n";
      return 3;
    }
    viewer::DrawBudget budget;
    budget.deadline = std::chrono::steady_clock::now() + viewer::kDrawBudget;
    const uint64_t drawn =
        viewer::Draw(model, viewer::FrameModel(model), options.view, options.width, options.height, budget);
    const viewer::Picture picture{options.width, options.height,
                                  viewer::ReadPixels(options.width, options.height)};
    const uint64_t all = model.DrawnFaceCount();
    const std::string name = viewer::ModelName(model, dataFile);
    const viewer::FileStamp stamp = model.stamp;
    model = {};  // the picture is all that is needed now
    switch (viewer::CommitPicture(picturePath, picture, dataFile, stamp, error)) {
      case viewer::PictureResult::kWritten:
        if (LineIsSeenInTime()) {
          std::cout << "GLTeapot: " << (drawn < all ? std::to_string(drawn) + " of " : std::string()) << all
                    << (all == 1 ? " face of " : " faces of ") << viewer::ShownOnOutput(name) << " drawn to "
                    << viewer::ShownOnOutput(picturePath) << (drawn < all ? " (the rest would have taken too long)" : "")
                    << "\n";
        }
        return 0;
      case viewer::PictureResult::kFailed:
        std::cerr << "GLTeapot: " << viewer::ShownOnError(error) << "\n";
        return 3;
      case viewer::PictureResult::kDataFileReplaced:
        break;
    }
  }
  std::cerr << "GLTeapot: " << viewer::ShownOnError(dataFile) << " was replaced " << kDrawings
            << " times while it was drawn; no picture written\n";
  return 3;
}

// The window, unless another viewer already shows this data file: then that
// one is told to show it again. -1 when no window could be shown. The lock
// is taken before the display is opened, so a later viewer that only tells
// the window never connects to the display.
int ShowInWindow(const std::string& dataFile, const Options& options) {
  viewer::InstallRequestHandlers();
  viewer::WindowLock lock;
  long holder = 0;
  std::string error;
  switch (lock.TakeOrNotify(viewer::LockPathFor(dataFile), holder, error)) {
    case viewer::WindowLock::Outcome::kOtherWindowTold:
      if (LineIsSeenInTime()) std::cout << "GLTeapot: the open window (process " << holder << ") shows the new model\n";
      return 0;
    case viewer::WindowLock::Outcome::kOtherViewerTold:
      if (LineIsSeenInTime()) {
        std::cout << "GLTeapot: the viewer opening its window (process " << holder << ") will show the new model\n";
      }
      return 0;
    case viewer::WindowLock::Outcome::kFailed:
      std::cerr << "GLTeapot: " << viewer::ShownOnError(error) << "; opening a window of its own\n";
      break;
    case viewer::WindowLock::Outcome::kOurs:
      break;
  }
  void* display = viewer::OpenDisplay();
  if (display == nullptr) {
    std::cerr << "GLTeapot: cannot open the display " << viewer::ShownOnError(getenv("DISPLAY")) << "\n";
    return -1;  // the lock goes with it: a viewer drawing a picture holds none
  }
  viewer::Model model;
  if (!LoadModel(dataFile, model)) {
    viewer::CloseDisplay(display);
    return 2;
  }
  const viewer::WindowResult result = viewer::RunWindow(
      display, dataFile, model, options.view,
      [&lock] {
        lock.MarkWindowShown();
        viewer::SignalReady();
      },
      error);
  viewer::CloseDisplay(display);
  if (result == viewer::WindowResult::kCannotShow) {
    std::cerr << "GLTeapot: " << viewer::ShownOnError(error) << "\n";
    return -1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    WriteHelp();
    return std::cout.flush() ? 0 : 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::cout << "GLTeapot (meshvane) " MESHVANE_VERSION "\n";
    return std::cout.flush() ? 0 : 1;
  }
  viewer::TakeReadyDescriptor();
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, options, error)) {
    std::cerr << "GLTeapot: " << viewer::ShownOnError(error) << "\n" << kUsage;
    return 1;
  }
  const std::string dataFile = platform::ResolveBeosPath(platform::kDataFilePath);
  if (options.picture) return RenderPicture(options.dataFile.value_or(dataFile), *options.picture, options);

  const std::string picture = dataFile.substr(0, dataFile.rfind('/') + 1) + kPictureName;
  const bool displayNamed = getenv("DISPLAY") != nullptr && getenv("DISPLAY")[0] != '\0';
  if (displayNamed) {
    const int status = ShowInWindow(dataFile, options);
    if (status >= 0) return status;
    std::cerr << "GLTeapot: drawing a picture instead\n";
  }
  return RenderPicture(dataFile, picture, options);
}
