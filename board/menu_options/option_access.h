// Whether the caller may take an option here and now: the host's own test of a menu item's
// access block against the caller, the node, the connection and the time, as the module makes it
// when it builds its list of hotkeys.
#pragma once

#include <cstdint>

#include "board/host/host_records.h"
#include "module/contract/records.h"

namespace board {

// `nowSeconds` is the host's clock (seconds since the epoch), taken in local time.
bool IsOptionOffered(const lightbar::ItemAccess& access, const CallerProfile& caller,
                     int64_t nowSeconds);

}  // namespace board
