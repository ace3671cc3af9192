// Reading the files of the menu directory for the host's own display.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "module/contract/records.h"

namespace board {

// The bytes of a regular file; none when it is missing, not a regular file, or unreadable.
std::optional<std::vector<uint8_t>> ReadRegularFile(const std::string& path);

// The items of a host menu file, in file order; none when it cannot be read.
std::vector<lightbar::MenuItem> ReadMenuItems(const std::string& path);

}  // namespace board
