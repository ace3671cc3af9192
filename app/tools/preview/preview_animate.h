// The lightbar in motion: the real module run on the host stand-in with a caller who presses
// Down, and the local screen after each key, so the order is the module's own search.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/tools/formats/screen_view.h"

namespace app::tools {

// The screen (cells as in MenuScreen) each time the module waits for the next key after a Down,
// until the highlight comes back to a place it lit before, stands still, or `maxFrames`.
// Empty when Down changes nothing on the screen; throws Failure when the module cannot be loaded.
std::vector<std::vector<uint16_t>> LightbarFrames(const MenuPlace& place,
                                                  const std::string& modulePath, size_t maxFrames);

// "132x43": columns and rows in the ranges of the PC's text screen; throws UsageError.
void ParseScreenSize(const std::string& text, int& cols, int& rows);

}  // namespace app::tools
