/*
 * Checks a highlight file's size and then its records, putting what is wrong into problems and
 * what could not be judged into notes, as finished text lines. With a menu set, its options and
 * drawn screen are read first, because the record loop needs the hotkeys on offer and the places
 * of the option texts. Without one those stay empty, and relative records end in a note.
 */
#include "app/tools/glm_check.h"

#include <filesystem>
#include <map>
#include <set>

#include "app/tools/cp437.h"
#include "app/tools/file_io.h"

namespace app::tools {

using lightbar::HighlightRecord;

namespace {

// Numbers count from 1 and offsets from 0, so index 1 is "record #2 (byte 128)".
std::string RecordName(size_t index) {
  return "record #" + std::to_string(index + 1) + " (byte " +
         std::to_string(index * HighlightRecord::kSize) + ")";
}

std::string Corner(int col, int row) {
  return "(" + std::to_string(col) + "," + std::to_string(row) + ")";
}

// Positions start at 1, so 0 fails and the screen's last column and row pass.
bool Inside(const Corners& c, int cols, int rows) {
  const auto col = [&](int v) { return v >= 1 && v <= cols; };
  const auto row = [&](int v) { return v >= 1 && v <= rows; };
  return col(c.col1) && col(c.col2) && row(c.row1) && row(c.row2);
}

}  // namespace

GlmFindings CheckGlm(const GlmFile& file, size_t size, const GlmCheckSetting& setting) {
  GlmFindings out;
  if (size % HighlightRecord::kSize != 0) {
    // The bytes that form whole records: for 200 bytes, 200 - 72 = 128, so the last 72 bytes, from
    // byte 128, are reported.
    const size_t whole = size - size % HighlightRecord::kSize;
    out.problems.push_back(std::to_string(size) + " bytes is not a multiple of 128: the last " +
                           std::to_string(size - whole) + " bytes (from byte " +
                           std::to_string(whole) + ") are no record and are ignored");
  }
  if (size > kMaxGlmBytes)
    out.problems.push_back(std::to_string(size) + " bytes: the module holds at most 511 records (" +
                           std::to_string(kMaxGlmBytes) + " bytes)");

  // Filled only when a menu is set; the tests below ask setting.menu first, so that an empty set
  // is not taken for a menu without options.
  std::vector<lightbar::MenuItem> items;
  MenuScreen screen;
  std::set<uint8_t> offered;
  std::string menuFiles;
  if (setting.menu) {
    const MenuPlace& place = *setting.menu;
    const std::string menuPath = place.directory + place.name + ".PBM";
    std::error_code error;
    // With an error_code, exists returns false instead of throwing when the path cannot be looked
    // up, so that case also ends in the Failure.
    if (!std::filesystem::exists(menuPath, error))
      throw Failure(menuPath + ": no such menu file");
    items = MenuAndGlobalItems(place);
    screen = DrawMenuScreen(place, items);
    for (const auto& item : items)
      if (item.hotkey() >= 0x20) offered.insert(item.hotkey());
    menuFiles = place.name + ".PBM and GLOBAL.PBM";
  }

  // Hotkey to its first record's index; emplace never replaces it, so repeats all name that first
  // one.
  std::map<uint8_t, size_t> first;
  for (size_t i = 0; i < file.records.size(); ++i) {
    const HighlightRecord r = file.record(i);
    if (r.hotkey == 0) continue;  // a free record: ignored everywhere
    const std::string name = RecordName(i);
    const std::string hotkey = DescribeHotkey(r.hotkey);
    if (auto [it, isNew] = first.emplace(r.hotkey, i); !isNew)
      out.problems.push_back(name + ": hotkey " + hotkey + " again: only record #" +
                             std::to_string(it->second + 1) + " is used");
    const bool hasOption = offered.count(r.hotkey) != 0;
    if (setting.menu && !hasOption)
      out.problems.push_back(name + ": hotkey " + hotkey + ": no option of " + menuFiles +
                             " offers it");

    Corners corners{r.col1, r.row1, r.col2, r.row2};
    std::string where;
    if (r.relative != 0) {
      if (!setting.menu) {
        out.notes.push_back(name +
                            ": relative to its option's text: its place on the screen "
                            "cannot be checked without --menus and --menu");
        // Offsets without an anchor are no screen position, so the bounds test is skipped.
        continue;
      }
      const Anchor anchor = RecordAnchor(r, items, screen.anchors);
      // hasOption keeps this to texts missing from the screen; a hotkey without an option was
      // reported above.
      if (anchor.col == 0 && hasOption)
        out.problems.push_back(name + ": relative, but the text of option " + hotkey +
                               " is not on the menu screen: its corners are taken as absolute");
      corners = ResolveCorners(r, items, screen.anchors);
      if (anchor.col != 0)
        where = " (relative to the text at " + Corner(anchor.col, anchor.row) + ")";
    } else if (r.col1 > r.col2 || r.row1 > r.row2) {
      out.problems.push_back(name + ": corners not ordered: " + Corner(r.col1, r.row1) + "-" +
                             Corner(r.col2, r.row2) + " (the first corner is the top-left one)");
    }
    // Uses the resolved corners, so a relative block is tested where it will stand.
    if (!Inside(corners, setting.cols, setting.rows))
      out.problems.push_back(name + ": block " + Corner(corners.col1, corners.row1) + "-" +
                             Corner(corners.col2, corners.row2) + where + " lies outside the " +
                             std::to_string(setting.cols) + "x" + std::to_string(setting.rows) +
                             " screen");
  }
  return out;
}

}  // namespace app::tools
