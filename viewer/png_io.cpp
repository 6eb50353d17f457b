/*
 * Converts between PNG files and RGBA pixels in memory through libpng's simplified API, turning
 * failures into a message.
 */
#include "viewer/png_io.h"

#include <png.h>

#include <cstdio>

namespace viewer {

bool WritePng(std::FILE* file, const std::string& name, const Picture& picture, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(picture.width);
  image.height = png_uint_32(picture.height);
  image.format = PNG_FORMAT_RGBA;
  // Stride 0 means rows without gaps, so rgba must hold width * height * 4 bytes: 24 for 2 by 3.
  // The flush brings out buffered write errors while they can still be reported.
  if (!png_image_write_to_stdio(&image, file, 0, picture.rgba.data(), 0, nullptr) || std::fflush(file) != 0) {
    error = "cannot write " + name + ": " + (image.message[0] != '\0' ? image.message : "write error");
    return false;
  }
  return true;
}

bool ReadPng(const std::string& path, Picture& picture, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    error = "cannot read " + path + ": " + image.message;
    return false;
  }
  // Set before PNG_IMAGE_SIZE, which depends on it.
  image.format = PNG_FORMAT_RGBA;
  picture.width = int(image.width);
  picture.height = int(image.height);
  picture.rgba.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) {
    error = "cannot decode " + path + ": " + image.message;
    return false;
  }
  return true;
}

}  // namespace viewer
