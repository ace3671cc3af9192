// Loading a menu directory: any menu file, GLOBAL.PBM and highlight file (missing, a directory,
// or a file of any size and content) with any screen shown. The loader reads every item and
// record that the sizes give, exactly as the files hold them, resolves every relative record,
// and builds the hotkey list of the options offered, with its tail.
//
// Input: a settings part (node, level, access flags, speed), then the menu directory (see
// fuzz/support/menu_dir.h).
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "board/board.h"
#include "board/host/host_slots.h"
#include "board/menu_files/menu_screen.h"
#include "fuzz/support/check.h"
#include "fuzz/support/menu_dir.h"
#include "module/frame/call_state.h"
#include "module/frame/entry.h"
#include "module/menu/menu_data.h"
#include "module/screen/local_screen.h"

namespace {

class NoInput : public board::InputDriver {
 public:
  bool awaitInput(board::Board&) override { return false; }
  bool idle(board::Board&) override { return false; }
};

size_t ItemsOf(const fuzz::FileShape& file) {
  if (file.kind != fuzz::FileKind::File) return 0;
  return lightbar::MenuItemCount(file.bytes.size());
}

// Item `i` of a menu file as bytes.
bool SameItem(const lightbar::MenuItem& item, const fuzz::FileShape& file, size_t i) {
  const size_t at = lightbar::MenuHeader::kSize + i * lightbar::MenuItem::kSize;
  return std::memcmp(item.bytes.data(), file.bytes.data() + at, lightbar::MenuItem::kSize) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in({data, size});
  const uint16_t node = std::max<uint16_t>(in.u16(), 1);
  const uint16_t level = in.u16();
  const uint32_t flags = in.u32();
  const uint32_t speed = in.u32();
  const fuzz::MenuDirInput input = fuzz::ReadMenuDir(in);
  fuzz::MenuDirectory& directory = fuzz::MenuDirectory::Instance();
  directory.lay(input);

  board::BoardSettings settings = fuzz::MenuBoardSettings(input, speed);
  settings.caller.node = node;
  settings.caller.level = level;
  settings.caller.accessFlags = flags;
  board::VirtualClock clock(1'700'000'000'000);
  NoInput driver;
  fuzz::NullLine line;
  board::Board board(settings, clock, line, driver);
  board::FillHostTable(board, *PexModuleHeader.hostTable);
  fuzz::ShowMenu(board);
  const fuzz::MemorySnapshot shown(board.machine());

  const lightbar::LocalScreen screen = {
      {0x40, 0x4A}, {0x40, 0x62}, {0x40, 0x50}, {0xB800, 0}, {0x40, 0x84}};
  const std::string highlightName = lightbar::HighlightFileName();
  FUZZ_CHECK(highlightName == directory.file("MAIN.GLM"), "highlight file name %s",
             highlightName.c_str());
  lightbar::MenuHeader header;
  lightbar::MenuLoad load;
  const lightbar::HotkeyList list = lightbar::LoadMenuData(screen, highlightName, header, load);

  const auto stray = shown.strayWrite(board.machine());
  FUZZ_CHECK(!stray, "loading wrote into the PC's memory at linear 0x%x", stray.value_or(0));
  const auto changed = shown.firstChange(board.machine());
  FUZZ_CHECK(!changed, "loading changed the screen at linear 0x%x", changed.value_or(0));

  // Items: the menu's, then GLOBAL.PBM's, each as its file holds it.
  const size_t m = ItemsOf(input.menu);
  const size_t g = ItemsOf(input.global);
  FUZZ_CHECK(load.items.size() == m + g, "%zu items loaded, the files hold %zu + %zu",
             load.items.size(), m, g);
  for (size_t i = 0; i < m; ++i)
    FUZZ_CHECK(SameItem(load.items[i], input.menu, i), "menu item %zu differs from its file", i);
  for (size_t i = 0; i < g; ++i)
    FUZZ_CHECK(SameItem(load.items[m + i], input.global, i), "global item %zu differs", i);
  if (input.menu.kind == fuzz::FileKind::File) {
    const size_t n = std::min(input.menu.bytes.size(), lightbar::MenuHeader::kSize);
    FUZZ_CHECK(n == 0 || std::memcmp(header.bytes.data(), input.menu.bytes.data(), n) == 0,
               "the header differs from the menu file");
  }

  // Records: every whole record up to the loader's limit of 511, all absolute now.
  const bool present = input.highlight.kind == fuzz::FileKind::File;
  FUZZ_CHECK(load.highlightsLoaded == present, "highlightsLoaded %d for a file kind %d",
             load.highlightsLoaded, static_cast<int>(input.highlight.kind));
  const size_t records = present ? std::min<size_t>(input.highlight.bytes.size(), 0xFFFF) / 128 : 0;
  FUZZ_CHECK(load.records.size() == records && load.recordCount == static_cast<int16_t>(records),
             "%zu records (count %d) loaded from %zu bytes", load.records.size(), load.recordCount,
             input.highlight.bytes.size());
  for (size_t i = 0; i < load.records.size(); ++i) {
    const lightbar::HighlightRecord& r = load.records[i];
    const uint8_t* raw = input.highlight.bytes.data() + i * 128;
    FUZZ_CHECK(r.relative == 0, "record %zu still relative", i);
    FUZZ_CHECK(r.hotkey == raw[0] && r.colour == raw[1], "record %zu: hotkey or colour", i);
    if (raw[6] == 0)
      FUZZ_CHECK(r.col1 == static_cast<int8_t>(raw[2]) && r.row1 == static_cast<int8_t>(raw[3]) &&
                     r.col2 == static_cast<int8_t>(raw[4]) && r.row2 == static_cast<int8_t>(raw[5]),
                 "absolute record %zu moved", i);
  }

  // The list: the hotkeys of the items offered, in items order, then "\r;\e".
  std::string offered;
  for (const lightbar::MenuItem& item : load.items)
    if (item.hotkey() >= 0x20 && lightbar::IsItemAccessible(item.access()))
      offered += static_cast<char>(item.hotkey());
  FUZZ_CHECK(list == offered + "\r;\x1b", "hotkey list of %zu bytes, %zu offered", list.size(),
             offered.size());
  FUZZ_CHECK(load.hotkeyCount == offered.size(), "hotkeyCount %u for %zu offered", load.hotkeyCount,
             offered.size());
  return 0;
}
