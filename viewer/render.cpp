#include "viewer/render.h"

#include <GL/osmesa.h>

#include <cstring>

namespace viewer {

struct Renderer::Context {
  OSMesaContext gl = nullptr;
};

Renderer::Renderer() : context_(std::make_unique<Context>()) {}

Renderer::~Renderer() {
  if (context_->gl != nullptr) OSMesaDestroyContext(context_->gl);
}

bool Renderer::Init(int width, int height, std::string& error) {
  width_ = width;
  height_ = height;
  buffer_.assign(size_t(width) * size_t(height) * 4, 0);
  context_->gl = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
  if (context_->gl == nullptr) {
    error = "cannot create an OpenGL context (OSMesa)";
    return false;
  }
  if (!OSMesaMakeCurrent(context_->gl, buffer_.data(), GL_UNSIGNED_BYTE, width, height)) {
    error = "cannot bind the OpenGL context to its buffer";
    return false;
  }
  return true;
}

void Renderer::Draw(const Model& model, float turnDegrees) {
  glViewport(0, 0, width_, height_);
  glClearColor(0.08f, 0.09f, 0.14f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);

  const double aspect = double(width_) / double(height_);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-aspect, aspect, -1.0, 1.0, -10.0, 10.0);

  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // The light is fixed in the eye's frame: up, left and in front.
  const GLfloat lightDirection[] = {-0.5f, 0.7f, 1.0f, 0.0f};
  const GLfloat white[] = {1.0f, 1.0f, 1.0f, 1.0f};
  const GLfloat ambient[] = {0.18f, 0.18f, 0.2f, 1.0f};
  glLightfv(GL_LIGHT0, GL_POSITION, lightDirection);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  glLightfv(GL_LIGHT0, GL_SPECULAR, white);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  // The file's triangle lines wind clockwise around their outward normals.
  glFrontFace(GL_CW);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glEnable(GL_NORMALIZE);  // vertex normals are means, not unit vectors

  const GLfloat body[] = {0.86f, 0.56f, 0.28f, 1.0f};
  const GLfloat shine[] = {0.6f, 0.6f, 0.6f, 1.0f};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, body);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, shine);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 40.0f);

  glRotatef(20.0f, 1.0f, 0.0f, 0.0f);          // seen a little from above
  glRotatef(turnDegrees, 0.0f, 1.0f, 0.0f);    // turning about the vertical
  glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);         // the file's Z axis up
  // Sized by the largest absolute coordinate, so every model of that reach
  // shows at one scale; centred on its bounds so none of it leaves the view.
  const float largest = model.LargestCoordinate();
  const float scale = largest > 0 ? 0.9f / largest : 1.0f;
  glScalef(scale, scale, scale);
  const auto center = model.BoundsCenter();
  glTranslatef(-center[0], -center[1], -center[2]);

  if (model.TriangleCount() > 0) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, model.positions.data());
    glNormalPointer(GL_FLOAT, 0, model.normals.data());
    glDrawElements(GL_TRIANGLES, GLsizei(model.indices.size()), GL_UNSIGNED_INT, model.indices.data());
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
  }
  glFinish();
}

std::vector<uint8_t> Renderer::TopDownPixels() const {
  std::vector<uint8_t> pixels(buffer_.size());
  const size_t row = size_t(width_) * 4;
  for (int y = 0; y < height_; ++y) {
    std::memcpy(pixels.data() + size_t(y) * row, buffer_.data() + size_t(height_ - 1 - y) * row, row);
  }
  return pixels;
}

}  // namespace viewer
