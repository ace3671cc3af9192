// The state of one call of the module.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "module/contract/records.h"
#include "module/editor/edit_state.h"
#include "module/menu/hotkey_list.h"
#include "module/screen/blocks.h"
#include "module/screen/local_screen.h"

namespace lightbar {

struct LightbarState {
  std::string highlightFileName;
  MenuHeader menuHeader;
  std::vector<MenuItem> items;
  HotkeyList hotkeyList;
  uint16_t hotkeyCount = 0;
  std::vector<HighlightRecord> records;
  int16_t recordCount = 0;
  bool highlightsLoaded = false;
  SavedBlock savedBlock;
  int16_t currentOption = -1;
  uint8_t resultKey = 0;
  bool preselectPending = false;
  bool captureOn = false;
  bool editMode = false;
  bool markingActive = false;
  uint8_t currentColour = 0x10;
  LocalScreen screen;
  EditState edit;
};

inline constexpr uint32_t kCapabilityBits = 0x6002;

void InitCallState(LightbarState& state, int argc);
// The name of the menu's highlight file: the menu directory, the menu name and ".GLM".
std::string HighlightFileName();

}  // namespace lightbar
