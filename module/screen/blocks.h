// Saving, restoring and highlighting a rectangle of the local screen through the host's output.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "module/screen/local_screen.h"

namespace lightbar {

// The cells under a block, row by row; the holder is empty (null) while nothing is saved.
using SavedBlock = std::optional<std::vector<uint16_t>>;

// Corners (x1, y1) and (x2, y2) are columns and rows from 1, in either order.
void SaveBlock(const LocalScreen& screen, SavedBlock& holder, int x1, int y1, int x2, int y2);
void RestoreBlock(const LocalScreen& screen, SavedBlock& holder, int x1, int y1, int x2, int y2);
// Repaints the block with each cell's character and foreground on the colour's background.
void HighlightBlock(const LocalScreen& screen, int x1, int y1, int x2, int y2, uint8_t colour);
void SwapBytes(int8_t& first, int8_t& second);

}  // namespace lightbar
