// Draws a model with OpenGL into an off-screen Mesa buffer: lit by the file's
// vertex normals, scaled so the largest absolute coordinate fits the view,
// the file's Z axis pointing up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "viewer/model.h"

namespace viewer {

class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Creates the GL context for a `width` x `height` picture.
  [[nodiscard]] bool Init(int width, int height, std::string& error);
  // Draws `model` turned by `turnDegrees` about the vertical axis.
  void Draw(const Model& model, float turnDegrees);
  // RGBA, top row first, after Draw().
  std::vector<uint8_t> TopDownPixels() const;
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  struct Context;
  std::unique_ptr<Context> context_;
  std::vector<uint8_t> buffer_;  // RGBA, bottom row first, as GL writes it
  int width_ = 0;
  int height_ = 0;
};

}  // namespace viewer
