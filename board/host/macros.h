// The host's text macros: @<NAME>@ in a text stands for a value of the host.
//   @<USER>@  the caller's name        @<NODE>@  the node number
//   @<DATE>@  today, DD-MM-YYYY        @<TIME>@  the time, HH:MM
//   @<MENU>@  the current menu's name
// An unknown macro is left as it stands.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace board {

using MacroValue = std::function<std::string(std::string_view name)>;  // empty: unknown

std::string ExpandMacros(std::string_view source, size_t maxLength, const MacroValue& value);

}  // namespace board
