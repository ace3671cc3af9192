#include "board/menu_files/menu_screen.h"

#include <algorithm>
#include <cstring>

#include "board/board.h"
#include "board/menu_files/menu_files.h"
#include "board/menu_files/sauce_record.h"
#include "module/contract/records.h"

namespace board {

std::string ShownItemText(Board& board, std::string_view text) {
  const auto& records = board.records();
  std::string out;
  bool macroOpen = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ';' || c == '^') continue;
    if (c == '\\') {
      ++i;
      continue;
    }
    if (c == '~') {
      out += std::to_string(static_cast<int16_t>(records.caller().valueA));
    } else if (c == '`') {
      out += records.recordNameB(records.caller().recordNumberB);
    } else if (c == '@') {
      if (macroOpen || (i + 1 < text.size() && text[i + 1] == '<')) {
        macroOpen = !macroOpen;
        out += c;
      } else {
        out += records.recordNameA(records.caller().recordNumberA);
      }
    } else {
      out += c;
    }
  }
  return board.expandMacros(out, 250);
}

std::string CheckMenuName(std::string_view name) {
  if (name.empty()) return "the menu name is empty";
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos)
    return "the menu name '" + std::string(name) + "' holds a path separator";
  if (name.find("..") != std::string_view::npos)
    return "the menu name '" + std::string(name) + "' holds \"..\"";
  if (name.find('\0') != std::string_view::npos) return "the menu name holds a NUL byte";
  return {};
}

std::vector<uint8_t> StripScreenFile(std::vector<uint8_t> bytes) {
  // A SAUCE record is the last 128 bytes and starts with "SAUCE00".
  if (bytes.size() >= 128 && std::memcmp(bytes.data() + bytes.size() - 128, "SAUCE00", 7) == 0)
    bytes.resize(bytes.size() - 128);
  auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0x1A});
  bytes.erase(end, bytes.end());
  return bytes;
}

void ShowMenuScreen(Board& board) {
  Console& console = board.console();
  console.setColor(0x07);
  console.clearScreen();
  const std::string base = board.settings().menuDirectory + board.settings().menuName;
  if (auto screen = ReadRegularFile(base + ".ANS")) {
    const auto sauceRecord = ReadSauceRecord(*screen);
    console.setIceColours(sauceRecord && sauceRecord->iceColours());
    console.sendRaw(StripScreenFile(std::move(*screen)));
    console.print("\x1b[0m");
    return;
  }
  for (const lightbar::MenuItem& item : ReadMenuItems(base + ".PBM")) {
    if (item.text().empty()) continue;
    console.print(ShownItemText(board, item.text()));
    console.print("\n");
  }
}

}  // namespace board
