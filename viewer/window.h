// Shows a model in an X11 window drawn through EGL, turning slowly about its
// up axis: drag with the mouse to turn it, the wheel zooms, y switches the up
// axis between Z and Y for the model shown, r resets the view, q or Escape
// closes. Its title is "GLTeapot: FILE — N faces", its class GLTeapot. The window
// shows the data file again when it is replaced or on request (SIGUSR1).
#pragma once

#include <string>

#include "viewer/model.h"
#include "viewer/render.h"

namespace viewer {

// The display named by DISPLAY, or nullptr (as a Display*) when there is
// none or it cannot be opened even after a short wait.
void* OpenDisplay();
void CloseDisplay(void* display);

enum class WindowResult { kClosed, kCannotShow };

// Runs until the window is closed; `model` holds what the data file at
// `dataFile` held, first seen as `start` says (and every new model with its
// up axis). kCannotShow, with `error`, when no window could be made.
WindowResult RunWindow(void* display, const std::string& dataFile, Model& model, const View& start,
                       std::string& error);

}  // namespace viewer
