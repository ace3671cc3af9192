/*
 * Compares a highlight's background, the high four bits of its colour byte, with the attributes of
 * the cells under the block. CoveredCells cuts the block to the screen, and its result feeds both
 * the tests that judge a colour and PickHighlight, which proposes one. Choosing ignores
 * brightness, but judging takes it into account, and this is what lets CheckHighlightColours tell
 * a dim bar from an invisible one.
 */
#include "app/tools/glm/checks/highlight_colour.h"

#include <algorithm>

#include "app/tools/formats/colours.h"
#include "app/tools/formats/json_source.h"

namespace app::tools::checks {

namespace {

using Kind = GlmFinding::Kind;

// The attribute sits in the high byte: cell 0x1F41 has background 1, foreground 15 and character
// 0x41.
int Background(uint16_t cell) {
  return (cell >> 12) & 0x0F;
}
int Foreground(uint16_t cell) {
  return (cell >> 8) & 0x0F;
}
// Space, 0 and 0xFF show no glyph, so the foreground of such a cell cannot be seen and must not
// influence the choice.
bool Drawn(uint16_t cell) {
  const auto c = static_cast<uint8_t>(cell & 0xFF);
  return c != ' ' && c != 0 && c != 0xFF;
}

// Masking with 7 drops brightness, so 0x90 does not stand out on background 1. With no cells
// covered, any colour stands out and PickHighlight keeps the preferred one.
bool StandsOut(uint8_t colour, const std::vector<uint16_t>& covered, bool textToo) {
  const int bg = (colour >> 4) & 0x07;
  return std::none_of(covered.begin(), covered.end(), [&](uint16_t cell) {
    return (Background(cell) & 0x07) == bg ||
           (textToo && Drawn(cell) && (Foreground(cell) & 0x07) == bg);
  });
}

// True only if at least one character is drawn and every drawn one has the highlight's background
// as its foreground, brightness included; a single differing character is enough to make it false.
bool TextHidden(uint8_t colour, const std::vector<uint16_t>& covered) {
  bool drawn = false;
  for (const uint16_t cell : covered) {
    if (!Drawn(cell)) continue;
    drawn = true;
    if (Foreground(cell) != colour >> 4) return false;
  }
  return drawn;
}

}  // namespace

std::vector<uint16_t> CoveredCells(const std::vector<uint16_t>& cells, int cols, int rows,
                                   const Rect& block) {
  std::vector<uint16_t> out;
  // Clipping to rows and columns from 1 keeps the index in range; a block wholly off the screen
  // gives an empty result.
  for (int row = std::max(1, block.top); row <= std::min(rows, block.bottom); ++row)
    for (int col = std::max(1, block.left); col <= std::min(cols, block.right); ++col)
      out.push_back(cells[static_cast<size_t>((row - 1) * cols + (col - 1))]);
  return out;
}

bool HighlightInvisible(uint8_t colour, const std::vector<uint16_t>& covered) {
  // The empty test is needed because all_of is true for no cells, which would call a block off the
  // screen invisible.
  return !covered.empty() && std::all_of(covered.begin(), covered.end(), [&](uint16_t cell) {
    return Background(cell) == colour >> 4;
  });
}

uint8_t PickHighlight(uint8_t preferred, const std::vector<uint16_t>& covered) {
  static constexpr uint8_t kCandidates[] = {0x10, 0x40, 0x20, 0x30, 0x50, 0x60, 0x70, 0x00};
  if (StandsOut(preferred, covered, true)) return preferred;
  // The first round also avoids the text's colour; the second gives that up. For 0x07 text cells,
  // a preferred 0x70 fails on the foreground 7, and 0x10 is taken in the first round.
  for (const bool textToo : {true, false})
    for (const uint8_t colour : kCandidates)
      if (StandsOut(colour, covered, textToo)) return colour;
  return preferred;
}

void CheckHighlightColours(const CallerView& view, std::vector<GlmFinding>& out) {
  // Records outside `lit` are passed over, since their bar never shows.
  for (const size_t r : view.lit) {
    const uint8_t colour = view.records[r].colour;
    const std::vector<uint16_t> covered =
        CoveredCells(view.screen.after, view.place.cols, view.place.rows, view.block(r));
    const std::string name = std::string(ColourName(colour >> 4)) + " (" + Hex2(colour) + ")";
    const uint8_t better = PickHighlight(0x10, covered);
    const std::string fix = "give the record a background the cells do not have, as " +
                            std::string(ColourName(better >> 4)) + " (" + Hex2(better) +
                            "); glm auto --force picks one per block";
    // The three tests exclude each other, so a record gets one finding at most, the gravest first.
    // The second flips the brightness bit: colour 0x10 over background 9 passes the first test,
    // but 0x90 matches it.
    if (HighlightInvisible(colour, covered))
      out.push_back(view.about(r, Kind::Mistake, "invisible-highlight",
                               "the highlight cannot be seen: " + name +
                                   " is the background of every cell the block covers",
                               "no bar at all: Down and Up seem to do nothing", fix));
    else if (HighlightInvisible(colour ^ 0x80, covered))
      out.push_back(view.about(
          r, Kind::Warning, "dim-highlight",
          "the highlight " + name +
              " differs from the background of the cells it covers only "
              "in brightness",
          "where the screen's SAUCE record does not ask for iCE colours (and on CP437 terminals "
          "without bright backgrounds), terminals show them as blinking: no bar, the cells' own "
          "background with the text blinking",
          fix));
    else if (TextHidden(colour, covered))
      out.push_back(
          view.about(r, Kind::Warning, "unreadable-highlight",
                     "the highlight's background " + name + " is the colour of the text it covers",
                     "a bar of solid colour with the option's text gone while it is lit", fix));
  }
}

}  // namespace app::tools::checks
