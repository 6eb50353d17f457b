// PNG files of RGBA pictures, top row first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace viewer {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

[[nodiscard]] bool WritePng(const std::string& path, const Picture& picture, std::string& error);
[[nodiscard]] bool ReadPng(const std::string& path, Picture& picture, std::string& error);

}  // namespace viewer
