// Options as a menu screen writes them in text: "[K] Text", "(K) Text", "<K> Text", "K) Text".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/tools/menu/screen_option.h"

namespace app::tools {

// The hotkey-like texts of a screen, row by row: "[K] Text", "(K) Text", "<K> Text", "K) Text"
// give Text (or the whole "[K] Text" where Text alone stands more than once), "(K)ext" gives
// "(K)ext", and so do "[K]ext" and "<K>ext"; "[/]" may hold a punctuation mark.
// A later text for a hotkey already taken is left out and named in `warnings`.
std::vector<ScreenOption> FindScreenOptions(const std::vector<uint16_t>& cells, int cols,
                                            std::vector<std::string>& warnings);

}  // namespace app::tools
