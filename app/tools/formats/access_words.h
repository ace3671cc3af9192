// A menu item's access conditions as a sysop reads them.
#pragma once

#include <span>
#include <string>

#include "module/contract/records.h"

namespace app::tools {

// "level 10 or more; Mon-Fri 08:00-18:00 only; not on nodes 2-4", or "anyone, any time".
std::string AccessInWords(const lightbar::ItemAccess& access);
// "" for a frame open all week, "never" for one with no half hour, else the open hours by day.
std::string TimeFrameInWords(std::span<const uint8_t, lightbar::ItemAccess::kTimeFrameSize> frame);

}  // namespace app::tools
