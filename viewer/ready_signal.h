// The converter waits on a terminal until the viewer is ready, so that what
// the viewer says comes before the shell's prompt: it hands the viewer the
// write end of a pipe (the descriptor named by MESHVANE_VIEWER_READY_FD), and
// the viewer closes it once its window is mapped or it has handed the model
// to the open window; without a window it ends, which closes it too.
#pragma once

namespace viewer {

// Takes the descriptor the environment names, if it is a pipe, out of the
// environment and out of reach of any program this one might start.
void TakeReadyDescriptor();
// Closes it (once; later calls do nothing).
void SignalReady();

}  // namespace viewer
