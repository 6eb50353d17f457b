// Shows a model in an X11 window, turning slowly, until the user closes the
// window or presses q or Escape. Frames are drawn by the off-screen renderer
// and put into the window as images, so one GL path serves both modes.
#pragma once

#include <string>

#include "viewer/model.h"

namespace viewer {

// False, with `error` set, when no display can be opened (check first with
// DisplayAvailable) or the display's visual is not a true-colour one.
bool DisplayAvailable();
[[nodiscard]] bool RunWindow(const Model& model, const std::string& title, std::string& error);

}  // namespace viewer
