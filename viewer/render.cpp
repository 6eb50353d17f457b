#include "viewer/render.h"

#include <GL/gl.h>

#include <algorithm>
#include <iterator>
#include <cstring>

namespace viewer {
namespace {

// Triangles drawn, and finished, at a time at most. Mesa copies the part of
// the arrays a draw names and bins its triangles before drawing them, and
// keeps that until the drawing is done: one draw of a whole 148 MB data file
// (2.4 M faces) took the viewer to 269 MB, to 529 MB with one drawing
// thread; runs of 262144 keep it at 212 MB whatever the threads, for 0.1 s
// more than one draw (viewer/bench/memory_bench.sh).
constexpr size_t kMostPerDraw = size_t{1} << 18;
// The first run is short, so that a model of large triangles (each costing
// the whole window) is asked about soon; runs grow while they are quick and
// shrink when slow, so the budget is looked at every few tenths of a second.
constexpr size_t kFirstPerDraw = 1024;
constexpr auto kQuickRun = std::chrono::milliseconds(25), kSlowRun = std::chrono::milliseconds(150);

void SetUpLights() {
  // Both lights sit in the eye's frame, in front of the model: the key up and
  // to the left, the fill lower and to the right, so no face turned to the
  // viewer is left in the dark. Two-sided lighting flips the normal of a face
  // seen from behind, so the inside of a shape is lit like its outside.
  const GLfloat key[] = {-0.5f, 0.7f, 1.0f, 0.0f};
  const GLfloat keyColour[] = {0.85f, 0.85f, 0.82f, 1.0f};
  const GLfloat fill[] = {0.8f, -0.35f, 0.6f, 0.0f};
  const GLfloat fillColour[] = {0.38f, 0.4f, 0.46f, 1.0f};
  const GLfloat none[] = {0.0f, 0.0f, 0.0f, 1.0f};
  const GLfloat ambient[] = {0.2f, 0.2f, 0.22f, 1.0f};
  glLightfv(GL_LIGHT0, GL_POSITION, key);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, keyColour);
  glLightfv(GL_LIGHT0, GL_SPECULAR, keyColour);
  glLightfv(GL_LIGHT1, GL_POSITION, fill);
  glLightfv(GL_LIGHT1, GL_DIFFUSE, fillColour);
  glLightfv(GL_LIGHT1, GL_SPECULAR, none);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHT1);
  glEnable(GL_NORMALIZE);  // vertex normals are means, and the model is scaled

  const GLfloat body[] = {0.86f, 0.56f, 0.28f, 1.0f};
  const GLfloat shine[] = {0.5f, 0.5f, 0.5f, 1.0f};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, body);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, shine);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 40.0f);
}

// Turns the file's `up` axis to the screen's up (OpenGL's +Y).
void TurnUp(Axis up) {
  switch (up) {
    case Axis::kPlusY: break;
    case Axis::kPlusZ: glRotatef(-90.0f, 1.0f, 0.0f, 0.0f); break;
    case Axis::kPlusX: glRotatef(90.0f, 0.0f, 0.0f, 1.0f); break;
    case Axis::kMinusY: glRotatef(180.0f, 1.0f, 0.0f, 0.0f); break;
    case Axis::kMinusZ: glRotatef(90.0f, 1.0f, 0.0f, 0.0f); break;
    case Axis::kMinusX: glRotatef(-90.0f, 0.0f, 0.0f, 1.0f); break;
  }
}

}  // namespace

const char* AxisName(Axis axis) {
  static constexpr const char* kNames[] = {"z", "y", "x", "-z", "-y", "-x"};
  return kNames[size_t(axis)];
}

bool ParseAxis(const std::string& name, Axis& axis) {
  for (Axis candidate : kAxes) {
    if (name == AxisName(candidate)) {
      axis = candidate;
      return true;
    }
  }
  return false;
}

Axis NextAxis(Axis axis) { return kAxes[(size_t(axis) + 1) % std::size(kAxes)]; }

uint64_t Draw(const Model& model, const Framing& framing, const View& view, int width, int height,
              const DrawBudget& budget) {
  glViewport(0, 0, width, height);
  glClearColor(0.08f, 0.09f, 0.14f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_MULTISAMPLE);

  // The framing sphere fits the shorter side, whatever the turn.
  const double aspect = double(width) / double(height);
  const double wide = aspect >= 1 ? aspect : 1, tall = aspect >= 1 ? 1 : 1 / aspect;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-wide, wide, -tall, tall, -10.0, 10.0);

  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  SetUpLights();
  // The file's triangle lines wind clockwise around their outward normals.
  glFrontFace(GL_CW);

  glRotatef(view.tiltDegrees, 1.0f, 0.0f, 0.0f);
  glRotatef(-view.turnDegrees, 0.0f, 1.0f, 0.0f);
  TurnUp(view.up);
  const float scale = 0.92f * view.zoom / framing.radius;
  glScalef(scale, scale, scale);
  glTranslatef(-framing.center[0], -framing.center[1], -framing.center[2]);

  uint64_t drawn = 0;
  if (model.TriangleCount() > 0) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, model.positions.data());
    glNormalPointer(GL_FLOAT, 0, model.normals.data());
    size_t run = kFirstPerDraw;
    while (drawn < model.TriangleCount()) {
      const size_t count = std::min<size_t>(run, model.TriangleCount() - drawn);
      const auto start = std::chrono::steady_clock::now();
      glDrawElements(GL_TRIANGLES, GLsizei(count * 3), GL_UNSIGNED_INT, model.indices.data() + drawn * 3);
      glFinish();
      drawn += count;
      const auto now = std::chrono::steady_clock::now();
      if (now - start < kQuickRun) run = std::min(run * 2, kMostPerDraw);
      if (now - start > kSlowRun) run = std::max<size_t>(run / 2, 1);
      if (drawn < model.TriangleCount() && (now >= budget.deadline || (budget.interrupted && budget.interrupted())))
        break;
    }
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
  }
  glFinish();
  return drawn;
}

std::vector<uint8_t> ReadPixels(int width, int height) {
  const size_t row = size_t(width) * 4;
  std::vector<uint8_t> bottomUp(row * size_t(height)), pixels(row * size_t(height));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  for (int y = 0; y < height; ++y) {
    std::memcpy(pixels.data() + size_t(y) * row, bottomUp.data() + size_t(height - 1 - y) * row, row);
  }
  return pixels;
}

}  // namespace viewer
