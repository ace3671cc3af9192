// Reads a PNG picture back for the preview tests, through libpng's simplified reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // three bytes a pixel, row after row

  uint32_t pixel(int x, int y) const {
    const size_t at =
        (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return static_cast<uint32_t>(rgb[at] << 16 | rgb[at + 1] << 8 | rgb[at + 2]);
  }
};

// Throws std::runtime_error when the file is no PNG that libpng reads.
Picture ReadPng(const std::string& path);

}  // namespace test
