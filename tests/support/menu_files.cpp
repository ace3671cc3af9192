/*
 * Turns plain descriptions of menus and highlight blocks into the bytes of the host's files. Each
 * header, item or record is filled at the offsets the module's contract gives and appended to the
 * result, in the order of the input. Putting the bytes on disk is left to the caller.
 */
#include "support/menu_files.h"

#include <algorithm>
#include <span>
#include <stdexcept>

#include "board/actions/menu_action.h"
#include "module/contract/bytes.h"
#include "module/contract/records.h"

namespace test {

namespace {
// Cuts the text to one byte less than the field and writes no terminator, so the field's last byte
// keeps what it had. An empty field is not allowed: size() - 1 would wrap round.
void PutText(std::span<uint8_t> field, const std::string& text) {
  std::copy_n(text.begin(), std::min(text.size(), field.size() - 1), field.begin());
}

std::string AsString(std::span<const uint8_t> bytes) {
  return {bytes.begin(), bytes.end()};
}
}  // namespace

std::string MenuFileBytes(const MenuFile& menu) {
  using lightbar::ItemAccess;
  using lightbar::MenuHeader;
  using lightbar::MenuItem;
  MenuHeader header;
  PutText(std::span(header.bytes).subspan(MenuHeader::kPrompt, MenuHeader::kPromptSize),
          menu.prompt);
  header.bytes[MenuHeader::kPromptColour] = menu.promptColour;
  header.bytes[MenuHeader::kPromptHighlightColour] = menu.promptHighlightColour;
  std::string bytes = AsString(header.bytes);
  for (const MenuOption& option : menu.options) {
    MenuItem item;
    PutText(std::span(item.bytes).subspan(MenuItem::kText, MenuItem::kTextSize), option.text);
    item.bytes[MenuItem::kHotkey] = option.hotkey;
    auto access = std::span(item.bytes).subspan(MenuItem::kAccess, ItemAccess::kSize);
    lightbar::WriteLE16(access, ItemAccess::kMinLevel, option.minLevel);
    // Setting every bit of the time frame is what offers the option at every hour.
    std::fill_n(access.begin() + ItemAccess::kTimeFrame, ItemAccess::kTimeFrameSize, 0xFF);
    if (!option.action.empty()) {
      const board::ParsedAction parsed = board::ParseAction(option.action);
      // A mistyped action stops the test with its text and the parser's error, instead of giving a
      // menu whose option does nothing.
      if (!parsed.action) throw std::invalid_argument(option.action + ": " + parsed.error);
      board::WriteAction(item.bytes, *parsed.action);
    }
    bytes += AsString(item.bytes);
  }
  return bytes;
}

std::string HighlightFileBytes(const std::vector<BlockRecord>& records) {
  std::string bytes;
  for (const BlockRecord& r : records) {
    std::array<uint8_t, lightbar::HighlightRecord::kSize> raw = {};
    lightbar::HighlightRecord record;
    record.hotkey = r.hotkey;
    record.colour = r.colour;
    record.col1 = r.col1;
    record.row1 = r.row1;
    record.col2 = r.col2;
    record.row2 = r.row2;
    record.relative = r.relative;
    record.toBytes(raw);
    bytes += AsString(raw);
  }
  return bytes;
}

}  // namespace test
