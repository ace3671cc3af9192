// Animated pictures written as APNG: a PNG whose frames follow one another (acTL, fcTL, fdAT
// chunks), with zlib for the image data. Readers without APNG show the first frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace app::tools {

// Each frame holds width x height pixels of three bytes, row after row; each is shown for
// `delayMs` milliseconds, and the animation repeats. Throws Failure.
std::vector<uint8_t> EncodeApng(int width, int height,
                                const std::vector<std::vector<uint8_t>>& frames, int delayMs);
void WriteApng(const std::string& path, int width, int height,
               const std::vector<std::vector<uint8_t>>& frames, int delayMs);

}  // namespace app::tools
