// Reading the host's menu files and the highlight file, and the access test.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "module/contract/records.h"
#include "module/host/host_data.h"
#include "module/menu/hotkey_list.h"
#include "module/screen/local_screen.h"

namespace lightbar {

// What loading a menu gives the call.
struct MenuLoad {
  std::vector<MenuItem> items;  // the menu's items, then GLOBAL.PBM's
  std::vector<HighlightRecord> records;
  int16_t recordCount = 0;
  bool highlightsLoaded = false;
  uint16_t hotkeyCount = 0;
};

// Reads the menu's header into `header`, fills `load`, and returns the hotkey list.
HotkeyList LoadMenuData(const LocalScreen& screen, const std::string& highlightFileName,
                        MenuHeader& header, MenuLoad& load);

bool IsItemAccessible(const ItemAccess& access);
bool IsInTimeFrame(int64_t time, std::span<const uint8_t, ItemAccess::kTimeFrameSize> timeFrame);
int AgeInYears(HostDateValue birth);

}  // namespace lightbar
