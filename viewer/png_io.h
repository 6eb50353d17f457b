// PNG files of RGBA pictures, top row first.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace viewer {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

// Encodes `picture` into `file`, open for writing; `name` is for the message.
[[nodiscard]] bool WritePng(std::FILE* file, const std::string& name, const Picture& picture, std::string& error);
[[nodiscard]] bool ReadPng(const std::string& path, Picture& picture, std::string& error);

}  // namespace viewer
