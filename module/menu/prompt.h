// The menu prompt, shown once per call with its two colours.
#pragma once

#include <cstdint>

#include "module/contract/records.h"

namespace lightbar {

void ShowMenuPrompt(const MenuHeader& header);
// Menu files keep colours with bits 0 and 2 of each colour exchanged and intensity reversed.
uint8_t MenuColourToAttribute(uint8_t colour);

}  // namespace lightbar
