// Pictures written as PNG files through libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace app::tools {

// `rgb` holds width x height pixels of three bytes, row after row. Throws Failure.
void WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);

}  // namespace app::tools
