/*
 * Builds the large test menu in three steps that must agree: MakeLargeMenu() makes texts and
 * hotkeys, DrawLargeScreen() puts a matching screen into video memory, and WriteLargeMenuFiles()
 * writes the item and highlight files. The texts decide how hard the anchor search has to work.
 * StraightforwardFind() is the plain search that gives the reference anchors.
 */
#include "bench/large_menu.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "module/contract/bytes.h"
#include "module/contract/records.h"

namespace bench {

namespace {

std::string OptionText(int i) {
  return "[" + std::to_string(i + 1) + "] Option number " + std::to_string(i + 1);
}

// Cuts the text to one byte less than the field and never writes the last byte. The field must not
// be empty, as size() - 1 would wrap round.
void Put(std::span<uint8_t> field, const std::string& text) {
  std::copy_n(text.begin(), std::min(text.size(), field.size() - 1), field.begin());
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed open shows up here too, because the stream stays in its failed state through the
  // write.
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

const char* Name(ScreenKind kind) {
  switch (kind) {
    case ScreenKind::Ordinary:
      return "ordinary";
    case ScreenKind::RepeatedCharacter:
      return "repeated-character";
    case ScreenKind::LeadingSpaces:
      return "leading-spaces";
  }
  return "";
}

LargeMenu MakeLargeMenu(ScreenKind kind, int textLength) {
  LargeMenu menu;
  // Only the two adversarial kinds use this length; Ordinary ignores it.
  const auto length = static_cast<size_t>(std::clamp(textLength, 2, 250));
  for (int i = 0; i < kLargeItems; ++i) {
    // Runs from 0x21 to 0xE8 over the 200 items, so each hotkey is distinct, nonzero and fits a
    // byte.
    menu.hotkeys.push_back(static_cast<uint8_t>(0x21 + i));
    switch (kind) {
      case ScreenKind::Ordinary:
        menu.texts.push_back(OptionText(i));
        break;
      case ScreenKind::RepeatedCharacter:
        // The screen ends in 'B': the texts ending in 'B' are found there, the others nowhere.
        menu.texts.push_back(std::string(length - 1, 'A') + (i % 2 ? 'B' : 'C'));
        break;
      case ScreenKind::LeadingSpaces: {
        // Only the words at the foot of the screen stand after that many spaces.
        const std::string word = i % 10 == 0 ? "Goodbye" : "Option";
        // Pads on the left to the common length: at 16, "Goodbye" gets 9 spaces and "Option" gets
        // 10.
        menu.texts.push_back(std::string(length - word.size(), ' ') + word);
        break;
      }
    }
  }
  return menu;
}

// Clears every cell first, so nothing drawn earlier can match. Ordinary texts fill rows 2 to 51 in
// columns starting at 3, 36, 69 and 102; the last, 23 characters long, ends in column 124 of 132.
void DrawLargeScreen(BenchBoard& board, ScreenKind kind, const LargeMenu& menu) {
  pc::TextScreen& screen = board.screen();
  const uint16_t blank = 0x0720;
  for (int row = 1; row <= kLargeRows; ++row)
    for (int col = 1; col <= kLargeCols; ++col) screen.setCell(col, row, blank);
  if (kind == ScreenKind::RepeatedCharacter) {
    for (int row = 1; row <= kLargeRows; ++row)
      for (int col = 1; col <= kLargeCols; ++col) screen.setCell(col, row, 0x0741);
    // The single 'B' allows one match only: 239 'A's and a 'B' fit at cell 7920 - 240 = 7680 and
    // nowhere else.
    screen.setCell(kLargeCols, kLargeRows, 0x0742);
    return;
  }
  if (kind == ScreenKind::LeadingSpaces) {
    // A title, blank rows below it, and two words alone on the last row.
    board.writeScreen(60, 1, "Main menu", 0x0F);
    board.writeScreen(60, kLargeRows, "Option", 0x0E);
    board.writeScreen(100, kLargeRows, "Goodbye", 0x0E);
    return;
  }
  // Four columns of option texts, 50 rows.
  for (size_t i = 0; i < menu.texts.size(); ++i)
    board.writeScreen(3 + static_cast<int>(i / 50) * 33, 2 + static_cast<int>(i % 50),
                      menu.texts[i], 0x0B);
}

void WriteLargeMenuFiles(const std::string& directory, const std::string& name,
                         const LargeMenu& menu) {
  using lightbar::ItemAccess;
  using lightbar::MenuHeader;
  using lightbar::MenuItem;
  MenuHeader header;
  Put(std::span(header.bytes).subspan(MenuHeader::kPrompt, MenuHeader::kPromptSize), "Select: ");
  header.bytes[MenuHeader::kPromptColour] = 0x07;
  std::vector<uint8_t> pbm(header.bytes.begin(), header.bytes.end());
  for (size_t i = 0; i < menu.texts.size(); ++i) {
    MenuItem item;
    Put(std::span(item.bytes).subspan(MenuItem::kText, MenuItem::kTextSize), menu.texts[i]);
    item.bytes[MenuItem::kHotkey] = menu.hotkeys[i];
    auto access = std::span(item.bytes).subspan(MenuItem::kAccess, ItemAccess::kSize);
    std::fill_n(access.begin() + ItemAccess::kTimeFrame, ItemAccess::kTimeFrameSize, 0xFF);
    pbm.insert(pbm.end(), item.bytes.begin(), item.bytes.end());
  }
  // The name is joined directly to the directory, which must therefore end in a slash.
  WriteFile(directory + name + ".PBM", pbm);

  std::vector<uint8_t> glm;
  for (int r = 0; r < kLargeRecords; ++r) {
    lightbar::HighlightRecord record;
    record.hotkey = menu.hotkeys[static_cast<size_t>(r) % menu.hotkeys.size()];
    record.colour = 0x10;
    record.col1 = -1;
    // BM_LoadMenuData expects this 20 plus the anchor's column, so the two must change together.
    record.col2 = 20;
    record.relative = 1;
    std::array<uint8_t, lightbar::HighlightRecord::kSize> bytes = {};
    record.toBytes(bytes);
    glm.insert(glm.end(), bytes.begin(), bytes.end());
  }
  WriteFile(directory + name + ".GLM", glm);
}

// Shows the worst case on the screen of 'A's: a 240-character text ending in 'C' is compared
// almost to its end at nearly all of the 7,681 possible starts.
long StraightforwardFind(const std::vector<uint8_t>& cells, const std::string& text) {
  const size_t count = cells.size() / 2;
  // Adding on the left avoids an unsigned underflow when the text is longer than the screen. An
  // empty text matches at cell 0.
  for (size_t start = 0; start + text.size() <= count; ++start) {
    size_t j = 0;
    // Characters from 0x80 up never match, so a text holding one is not found. The index 2 *
    // (start + j) skips the attribute bytes.
    while (j < text.size() && static_cast<uint8_t>(text[j]) < 0x80 &&
           cells[2 * (start + j)] == static_cast<uint8_t>(text[j]))
      ++j;
    if (j == text.size()) return static_cast<long>(start);
  }
  return -1;
}

}  // namespace bench
