// Options as real menu art draws them: a key in a colour (or brightness) of its own, a space and
// the text ("m message area", "ua achievements", "</> prev/next"), besides the hotkey-like texts
// that FindScreenOptions reads ("[M] Mail", "M) Mail", "(M)ail").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/tools/menu/screen_option.h"

namespace app::tools {

struct ArtOption {
  ScreenOption option;
  // The key as the screen writes it, where the hotkey is one proposed for it ("ua", "bbs").
  std::string screenKey;
};

// Every option of the screen, row by row. A key of one character gives its upper case as the
// hotkey; "X/Y" gives X and Y, the text split at its '/' ("prev/next") where it splits; a key of
// two or three letters or digits gets a hotkey that no other option has, its own letters first.
// An option whose hotkey another has already is left out and named in `warnings`.
std::vector<ArtOption> FindArtOptions(const std::vector<uint16_t>& cells, int cols,
                                      std::vector<std::string>& warnings);

// Why the options found are no menu, "" when they are one: a menu has at least two options
// drawn alike (one mark, or one key colour), and keys other than separators alone ('/', '-',
// bullets).
std::string NoMenuHere(const std::vector<ArtOption>& options);

}  // namespace app::tools
