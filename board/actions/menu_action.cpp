// Menu actions: their text form and their bytes in a menu item.
#include "board/actions/menu_action.h"

#include <algorithm>
#include <array>

namespace board {

namespace {

struct KindName {
  ActionKind kind;
  const char* name;
  // Whether a target must follow the name; where false, both the text and the item bytes are
  // refused if they hold one.
  bool target;
};
// ParseAction, ActionText, ReadAction and WriteAction all go by this table. None has no row, so
// FindKind returns null for it just as for a byte that is no kind at all.
constexpr std::array<KindName, 5> kKinds = {{{ActionKind::Menu, "menu", true},
                                             {ActionKind::Back, "back", false},
                                             {ActionKind::Show, "show", true},
                                             {ActionKind::Door, "door", true},
                                             {ActionKind::Goodbye, "goodbye", false}}};

const KindName* FindKind(ActionKind kind) {
  for (const KindName& k : kKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

// A target names a menu, a file of the menu directory or a door: letters, digits, '_', '-' and
// '.', never "..", never a path, never a leading dot.
std::string CheckTarget(std::string_view target) {
  // The reasons are worded to follow "the target " in ParseAction's message; ReadAction only tests
  // whether there is one.
  if (target.empty()) return "names nothing";
  if (target.size() > kMaxActionTarget)
    return "\"" + std::string(target) + "\" is longer than " + std::to_string(kMaxActionTarget) +
           " bytes";
  for (const char c : target) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-' || c == '.';
    if (!ok) return "\"" + std::string(target) + "\" has a character other than A-Z a-z 0-9 _ - .";
  }
  // A single dot inside is fine: "a.b" passes, while ".a" and "a..b" do not.
  if (target.front() == '.' || target.find("..") != std::string_view::npos)
    return "\"" + std::string(target) + "\" starts with a dot or holds \"..\"";
  return {};
}

}  // namespace

ParsedAction ParseAction(std::string_view text) {
  const size_t space = text.find(' ');
  // With no space, find gives npos and the whole text is the verb. "menu MAIN" splits at 4; a
  // second space would stay in the target, where CheckTarget refuses it.
  const std::string_view verb = text.substr(0, space);
  const std::string_view target =
      space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
  for (const KindName& k : kKinds) {
    if (verb != k.name) continue;
    if (!k.target) {
      // Tests for the space and not for a target, so "back " with nothing after the space is
      // refused too.
      if (space != std::string_view::npos)
        return {std::nullopt, "\"" + std::string(k.name) + "\" takes nothing after it"};
      return {MenuAction{k.kind, ""}, ""};
    }
    if (const std::string why = CheckTarget(target); !why.empty())
      return {std::nullopt, "\"" + std::string(k.name) + "\": the target " + why};
    return {MenuAction{k.kind, std::string(target)}, ""};
  }
  return {std::nullopt, "\"" + std::string(text) +
                            "\" is none of \"menu NAME\", \"back\", \"show FILE\", \"door NAME\", "
                            "\"goodbye\""};
}

std::string ActionText(const MenuAction& action) {
  const KindName* kind = FindKind(action.kind);
  if (!kind) return "";
  return kind->target ? std::string(kind->name) + " " + action.target : kind->name;
}

std::optional<MenuAction> ReadAction(std::span<const uint8_t, lightbar::MenuItem::kSize> item) {
  const KindName* kind = FindKind(static_cast<ActionKind>(item[kActionKind]));
  if (!kind) return std::nullopt;
  const auto field = item.subspan(kActionTarget, kActionTargetSize);
  const auto end = std::find(field.begin(), field.end(), uint8_t{0});
  // The target and its NUL, then nothing but NULs: anything else is not this layout.
  if (end == field.end() || std::any_of(end, field.end(), [](uint8_t b) { return b != 0; }))
    return std::nullopt;
  const std::string target(field.begin(), end);
  // The same check as for typed text, so an action read from a file can go through ActionText and
  // ParseAction and come back equal.
  if (kind->target ? !CheckTarget(target).empty() : !target.empty()) return std::nullopt;
  return MenuAction{kind->kind, target};
}

void WriteAction(std::span<uint8_t, lightbar::MenuItem::kSize> item, const MenuAction& action) {
  // Clears the kind and the whole target field, 1 + 17 bytes, so a short target leaves no tail of
  // a longer one and the NUL padding that ReadAction insists on is in place.
  std::fill_n(item.begin() + kActionKind, 1 + kActionTargetSize, uint8_t{0});
  if (!FindKind(action.kind)) return;
  item[kActionKind] = static_cast<uint8_t>(action.kind);
  // At most 16 bytes are copied, which keeps the field's last byte NUL. The characters are not
  // checked here but when ReadAction reads them back.
  const size_t length = std::min(action.target.size(), kMaxActionTarget);
  std::copy_n(action.target.begin(), length, item.begin() + kActionTarget);
}

}  // namespace board
