// `lightbar menu new`: a first menu source, with one option for each option the screen draws
// (art_options.h), and an empty GLOBAL.PBM where there is none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/tools/tool_options.h"

namespace app::tools {

struct ScreenOption {
  uint8_t hotkey = 0;  // upper case
  std::string text;    // CP437 bytes as they stand on the screen
  int col = 0;         // where the text starts, from 1
  int row = 0;
};

// The hotkey-like texts of a screen, row by row: "[K] Text", "(K) Text", "<K> Text", "K) Text"
// give Text (or the whole "[K] Text" where Text alone stands more than once), "(K)ext" gives
// "(K)ext", and so do "[K]ext" and "<K>ext"; "[/]" may hold a punctuation mark.
// A later text for a hotkey already taken is left out and named in `warnings`.
std::vector<ScreenOption> FindScreenOptions(const std::vector<uint16_t>& cells, int cols,
                                            std::vector<std::string>& warnings);

SubcommandRun AddMenuNewCommand(CLI::App& menu);

}  // namespace app::tools
