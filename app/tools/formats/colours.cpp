/*
 * Holds the PC palette and colour names, and converts a menu file's colour byte to a PC attribute.
 * Names and palette share one numbering, 0 to 15.
 */
#include "app/tools/formats/colours.h"

namespace app::tools {

const std::array<Rgb, 16> kPcPalette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// The index is masked to 0 to 15, so that no value reads outside the table.
const char* ColourName(int index) {
  static constexpr const char* kNames[16] = {
      "black",     "blue",          "green",     "cyan",       "red",         "magenta",
      "brown",     "light grey",    "dark grey", "light blue", "light green", "light cyan",
      "light red", "light magenta", "yellow",    "white"};
  return kNames[index & 0x0F];
}

std::string AttributeName(uint8_t attribute) {
  return std::string(ColourName(attribute & 0x0F)) + " on " + ColourName(attribute >> 4);
}

// kSwap exchanges bits 0 and 2 and so undoes itself. Stored 0x43 has foreground 3, which becomes
// 6; bit 3 is clear, which means bright; background 4 becomes 1. The result is 0x1E, yellow on
// blue.
uint8_t MenuColourToAttribute(uint8_t colour) {
  static constexpr uint8_t kSwap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const auto foreground = kSwap[colour & 7];
  const auto intensity = static_cast<uint8_t>((colour & 0x08) ? 0 : 0x08);
  const auto background = static_cast<uint8_t>(kSwap[(colour >> 4) & 7] << 4);
  return static_cast<uint8_t>(background | intensity | foreground);
}

}  // namespace app::tools
