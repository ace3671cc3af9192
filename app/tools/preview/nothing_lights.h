// Why `preview --animate` has no picture to make: the mistakes of `glm check` that keep every
// bar off the caller's screen, named with their checks.
#pragma once

#include <string>

#include "app/menu_place.h"

namespace app::tools {

// One line: "DIR/NAME: Down lights no option the caller can see: record #1 ...".
std::string WhyNothingLights(const MenuPlace& place, const std::string& modulePath);

// For an animation that was made: the names of the checks whose mistakes `glm check` finds
// ("invisible-highlight, skipped-in-list"), which may leave options out of it; empty for none.
std::string ChecksWithMistakes(const MenuPlace& place, const std::string& modulePath);

}  // namespace app::tools
