// Whether a bar shows on the cells it covers: a highlight paints only the background, so a bar
// in the cells' own background changes nothing, and one in the text's colour hides the text.
#pragma once

#include <cstdint>
#include <vector>

#include "app/tools/glm/checks/caller_view.h"

namespace app::tools::checks {

// The cells of `block` that lie on the screen, row after row.
std::vector<uint16_t> CoveredCells(const std::vector<uint16_t>& cells, int cols, int rows,
                                   const Rect& block);

// Every cell already shows the highlight's background: lighting it changes nothing.
bool HighlightInvisible(uint8_t colour, const std::vector<uint16_t>& covered);

// `preferred` when its background differs from every covered cell's background and from the
// colour of every character drawn there (brightness aside, as a terminal without bright
// backgrounds shows them); else the first colour of blue, red, green, cyan, magenta, brown,
// light grey and black that does; else the first that differs from the backgrounds; else
// `preferred`.
uint8_t PickHighlight(uint8_t preferred, const std::vector<uint16_t>& covered);

// Invisible, dim and unreadable bars on the caller's screen.
void CheckHighlightColours(const CallerView& view, std::vector<GlmFinding>& out);

}  // namespace app::tools::checks
