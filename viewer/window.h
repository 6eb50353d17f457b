// Shows a model in an X11 window drawn through EGL, turning slowly about its
// up axis; the keys and the mouse are in controls.h. Its title is
// "GLTeapot: NAME — N faces" (NAME the input converted, shown_name.h), its
// class GLTeapot. The window shows the data file again when it is replaced
// or on request (SIGUSR1), from the view asked for.
//
// It stays light: frames come at most kFramesPerSecond, and only while the
// model turns or the view changed; nothing is drawn while the window is
// unmapped or fully hidden. A model that takes longer than a few frames to
// draw is not turned, and its drawing stops as soon as the user asks for
// something (closing among it), so the window stays responsive; no frame
// takes longer than kDrawBudget.
#pragma once

#include <functional>
#include <string>

#include "viewer/model.h"
#include "viewer/render.h"

namespace viewer {

// Enough for a slow turn (a degree a frame); drawn in software, each frame of
// the teapot costs about half a percent of a core, and the window is to cost
// at most a tenth of one (viewer/bench/window_bench.sh).
inline constexpr int kFramesPerSecond = 15;
// Tries of a display that refuses, 50 ms apart: a server resetting answers
// within these, one that is not there never does.
inline constexpr int kDisplayAttempts = 6;

// The display named by DISPLAY, or nullptr (as a Display*) when there is
// none or it cannot be opened even after a short wait.
void* OpenDisplay();
void CloseDisplay(void* display);

enum class WindowResult { kClosed, kCannotShow };

// Runs until the window is closed; `model` holds what the data file at
// `dataFile` held, first seen as `start` says (and every new model with its
// up axis). `onShown` is called once the window is first mapped.
// kCannotShow, with `error`, when no window could be made.
WindowResult RunWindow(void* display, const std::string& dataFile, Model& model, const View& start,
                       const std::function<void()>& onShown, std::string& error);

}  // namespace viewer
