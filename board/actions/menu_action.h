// What an option does when it is chosen: the host's, as on every board; the module only returns
// the hotkey. Kept in the option's bytes of the menu file that the module never reads: byte 326
// (just after the hotkey) is the kind, bytes 327 to 343 (up to the access block) its target,
// NUL-padded. The JSON source writes it as text: "menu NAME", "back", "show FILE", "door NAME",
// "goodbye".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "module/contract/records.h"

namespace board {

enum class ActionKind : uint8_t { None = 0, Menu = 1, Back = 2, Show = 3, Door = 4, Goodbye = 5 };

struct MenuAction {
  ActionKind kind = ActionKind::None;
  std::string target;  // the menu, the file or the door; empty for back and goodbye
  bool operator==(const MenuAction&) const = default;
};

// The action's place in a menu item: bytes the module never reads, between the hotkey and the
// access block.
inline constexpr size_t kActionKind = 326;
inline constexpr size_t kActionTarget = 327;
inline constexpr size_t kActionTargetSize = 17;  // a target of up to 16 bytes and its NUL
inline constexpr size_t kMaxActionTarget = kActionTargetSize - 1;
static_assert(kActionKind == lightbar::MenuItem::kHotkey + 1);
static_assert(kActionTarget + kActionTargetSize == lightbar::MenuItem::kAccess);

// The action of `text`, or the reason it is none (one line).
struct ParsedAction {
  std::optional<MenuAction> action;
  std::string error;
};
ParsedAction ParseAction(std::string_view text);
// The text form, which ParseAction reads back.
std::string ActionText(const MenuAction& action);

// The action an item's bytes hold; nothing when the bytes hold none, or something that is not
// an action of this layout (a file made by other tools), which the host then leaves alone.
std::optional<MenuAction> ReadAction(std::span<const uint8_t, lightbar::MenuItem::kSize> item);
// Writes `action` (None: zeros) into the item's action bytes, every other byte untouched.
void WriteAction(std::span<uint8_t, lightbar::MenuItem::kSize> item, const MenuAction& action);

}  // namespace board
