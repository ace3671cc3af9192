// The 16 PC colours: names for listings, RGB values for pictures, and the menu files' colour form.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace app::tools {

struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};

// The VGA text palette, indexed by colour number 0 to 15.
extern const std::array<Rgb, 16> kPcPalette;

const char* ColourName(int index);
// "yellow on blue": the attribute's foreground on its background (bright backgrounds).
std::string AttributeName(uint8_t attribute);

// Menu files keep colours with bits 0 and 2 of each colour exchanged and intensity reversed.
// Bit 7 is dropped, as the background takes bits 4 to 6 only.
uint8_t MenuColourToAttribute(uint8_t colour);

}  // namespace app::tools
