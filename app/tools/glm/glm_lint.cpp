/*
 * Checks a highlight file in the order its findings are listed: file size, notes on the menu's
 * screen file, the records one by one, then, given a menu, the options' actions, options without a
 * block and the screen checks. ReadMenu gathers the menu's options and drawn screen before the
 * record loop, which looks each record's hotkey and anchor up there. The small helpers return a
 * finding without a record, and CheckGlm fills in whose it is. The map of first records per hotkey
 * outlives the record loop, since the options are compared with it afterwards. FindingLine and
 * FindingsJson render the finished list and change nothing in it.
 */
#include "app/tools/glm/glm_lint.h"

#include <algorithm>
#include <map>
#include <set>

#include "app/tools/formats/cp437.h"
#include "app/tools/formats/file_io.h"
#include "app/tools/formats/json_source.h"
#include "app/tools/formats/menu_file.h"
#include "app/tools/glm/checks/screen_checks.h"
#include "app/tools/menu/art_analysis.h"
#include "board/actions/action_check.h"
#include "board/actions/menu_action.h"

namespace app::tools {

using lightbar::HighlightRecord;
using Kind = GlmFinding::Kind;

namespace {

std::string Corner(int col, int row) {
  return "(" + std::to_string(col) + "," + std::to_string(row) + ")";
}

std::string Block(const Corners& c) {
  return Corner(c.col1, c.row1) + "-" + Corner(c.col2, c.row2);
}

// Columns and rows count from 1, so a 0 is outside and on 80x25 the cell (80,25) is the last one
// inside. Both corners are tested, so their order does not matter here.
bool Inside(const Corners& c, int cols, int rows) {
  const auto col = [&](int v) { return v >= 1 && v <= cols; };
  const auto row = [&](int v) { return v >= 1 && v <= rows; };
  return col(c.col1) && col(c.col2) && row(c.row1) && row(c.row2);
}

// The corners with the top-left one first, as painting takes them in either order.
Corners Ordered(const Corners& c) {
  // For example (10,5)-(3,2) becomes (3,2)-(10,5).
  return {std::min(c.col1, c.col2), std::min(c.row1, c.row2), std::max(c.col1, c.col2),
          std::max(c.row1, c.row2)};
}

bool Overlap(const Corners& a, const Corners& b) {
  const Corners x = Ordered(a), y = Ordered(b);
  // The corners belong to their blocks, so sharing one cell is enough: on the same row, columns
  // 1-10 and 10-20 overlap (10 <= 10), while 1-9 and 10-20 do not.
  return x.col1 <= y.col2 && y.col1 <= x.col2 && x.row1 <= y.row2 && y.row1 <= x.row2;
}

// What the key waits and the lightbar make of a record's hotkey; empty when nothing is wrong.
std::optional<GlmFinding> HotkeyFinding(uint8_t hotkey) {
  // The ranges tested here do not meet, so a hotkey gets at most one finding. The three empty
  // fields are record, hotkey and option; aboutFinding in CheckGlm sets the first two.
  if (hotkey < 0x20)
    return GlmFinding{Kind::Mistake,
                      {},
                      {},
                      {},
                      "a control character: never among the menu's hotkeys, so this block is "
                      "never lit"};
  if (hotkey >= 'a' && hotkey <= 'z')
    return GlmFinding{Kind::Mistake,
                      {},
                      {},
                      {},
                      "lower case: the key waits return a typed letter in upper case, so typing "
                      "it never chooses the option; give the hotkey in upper case (in the menu "
                      "file too)"};
  // Only a warning, unlike its neighbours: 0x7F is still within what the lightbar lights, and the
  // local keyboard can type it.
  if (hotkey == 0x7F)
    return GlmFinding{Kind::Warning,
                      {},
                      {},
                      {},
                      "a remote caller's terminal sends 0x7F for Del, which the key waits read "
                      "as Del: only the local keyboard can type this hotkey"};
  if (hotkey >= 0x80)
    return GlmFinding{Kind::Mistake,
                      {},
                      {},
                      {},
                      "the lightbar only lights hotkeys 0x20 to 0x7F: this block is never lit"};
  return std::nullopt;
}

// The menu as the checks need it. An index into items is also the index into itemNames,
// screen.shownTexts and screen.anchors, so these must keep the same order and length. The offered
// set leaves out hotkeys below 0x20.
struct MenuView {
  std::vector<lightbar::MenuItem> items;
  std::vector<std::string> itemNames;  // "M.PBM item #2"
  MenuScreen screen;
  std::set<uint8_t> offered;
  std::string files;
};

MenuView ReadMenu(const MenuPlace& place) {
  MenuView view;
  RequireMenuFile(place, ".PBM", "menu file");
  // The count of the menu's own items splits the joined list, which has to hold them before the
  // global ones. With 5 own items, index 4 is named item #5 of the menu and index 5 is GLOBAL.PBM
  // item #1.
  const size_t own = ReadMenuFile(place.file(".PBM")).items.size();
  view.items = MenuAndGlobalItems(place);
  for (size_t i = 0; i < view.items.size(); ++i)
    view.itemNames.push_back(i < own ? place.name + ".PBM item #" + std::to_string(i + 1)
                                     : "GLOBAL.PBM item #" + std::to_string(i - own + 1));
  view.screen = DrawMenuScreen(place, view.items);
  for (const auto& item : view.items)
    if (item.hotkey() >= 0x20) view.offered.insert(item.hotkey());
  view.files = place.name + ".PBM and GLOBAL.PBM";
  return view;
}

// The first item with this hotkey: the one a relative record is anchored to.
std::optional<size_t> ItemFor(const MenuView& menu, uint8_t hotkey) {
  // Control characters match here too, although MenuView::offered leaves them out; callers that
  // want only real options test for that themselves.
  for (size_t i = 0; i < menu.items.size(); ++i)
    if (menu.items[i].hotkey() == hotkey) return i;
  return std::nullopt;
}

// Why a relative record's option text gives no anchor, or more than one place; empty when it
// stands on the screen exactly once.
std::optional<GlmFinding> AnchorFinding(const MenuView& menu, size_t item) {
  // The order of the tests matters: an empty text and one with high characters are settled first,
  // so that the count below is taken only for a text the search can find.
  const std::string& shown = menu.screen.shownTexts[item];
  const std::string quoted = QuotedText(shown);
  if (shown.empty())
    return GlmFinding{Kind::Warning,
                      {},
                      {},
                      {},
                      "relative to an option whose text is empty: the block is anchored at "
                      "(1,1)"};
  if (std::any_of(shown.begin(), shown.end(),
                  [](char c) { return static_cast<uint8_t>(c) >= 0x80; }))
    return GlmFinding{Kind::Mistake,
                      {},
                      {},
                      {},
                      "relative, but the option's text " + quoted +
                          " holds a character of 0x80 or above, which the search for it never "
                          "matches: its corners are taken as absolute"};
  const size_t count = CountOnScreen(menu.screen.cells, shown);
  if (count == 0)
    return GlmFinding{Kind::Mistake,
                      {},
                      {},
                      {},
                      "relative, but the option's text " + quoted +
                          " is not on the menu screen: its corners are taken as absolute"};
  if (count > 1) {
    // Read only once the text is known to be on the screen, so the anchor is a real place to
    // report.
    const Anchor& a = menu.screen.anchors[item];
    return GlmFinding{Kind::Mistake,
                      {},
                      {},
                      {},
                      "relative to the option's text " + quoted + ", which stands " +
                          std::to_string(count) +
                          " times on the menu screen: the block follows "
                          "the first, at " +
                          Corner(a.col, a.row)};
  }
  return std::nullopt;
}

}  // namespace

size_t GlmFindings::count(Kind kind) const {
  return static_cast<size_t>(std::count_if(findings.begin(), findings.end(),
                                           [&](const GlmFinding& f) { return f.kind == kind; }));
}

// The size comes separately from the records because bytes after the last whole record, or past
// the module's limit, show only in the file's length.
GlmFindings CheckGlm(const GlmFile& file, size_t size, const GlmCheckSetting& setting) {
  GlmFindings out;
  // For findings about the file as a whole: no record, hotkey or option is attached.
  const auto add = [&](Kind kind, std::string text) {
    out.findings.push_back({kind, {}, {}, {}, std::move(text)});
  };
  const GlmSize glmSize{size};
  // With 300 bytes, two records fill 256, so the message names the last 44 bytes, from byte 256. A
  // file can get this finding and the next one together.
  if (glmSize.tailBytes() > 0)
    add(Kind::Mistake, std::to_string(size) + " bytes is not a multiple of 128: the last " +
                           std::to_string(glmSize.tailBytes()) + " bytes (from byte " +
                           std::to_string(glmSize.wholeBytes()) +
                           ") are no record and are ignored");
  if (glmSize.tooLong())
    add(Kind::Mistake, std::to_string(size) + " bytes (" + std::to_string(file.records.size()) +
                           " records): the module reads only the first " +
                           std::to_string(kMaxGlmRecords) + " records (" +
                           std::to_string(kMaxGlmBytes) + " bytes) and ignores the rest");

  std::optional<MenuView> menu;
  // Set exactly when setting.menu is, which is why the code under "if (menu)" below may
  // dereference setting.menu.
  if (setting.menu) menu = ReadMenu(*setting.menu);
  if (setting.menu)
    for (std::string& note : MenuScreenNotes(*setting.menu)) add(Kind::Warning, std::move(note));

  // A block already accepted for the overlap test, with its corners resolved to screen positions.
  struct Placed {
    size_t record;
    uint8_t hotkey;
    Corners corners;
  };
  std::vector<Placed> placed;
  // Hotkey to the index of its first record. It marks later duplicates in the loop and afterwards
  // tells which options have a block.
  std::map<uint8_t, size_t> first;
  for (size_t i = 0; i < file.records.size(); ++i) {
    const HighlightRecord r = file.record(i);
    if (r.hotkey == 0) continue;  // a free record: ignored everywhere
    // The record index is kept from 0; the output functions add 1 for the reader.
    const auto about = [&](Kind kind, std::string text) {
      out.findings.push_back({kind, i, r.hotkey, {}, std::move(text)});
    };
    const auto aboutFinding = [&](GlmFinding finding) {
      finding.record = i;
      finding.hotkey = r.hotkey;
      out.findings.push_back(std::move(finding));
    };
    // emplace leaves an existing entry alone, so a third record with the same hotkey is also
    // pointed to the first, not the second.
    const auto [earlier, isFirst] = first.emplace(r.hotkey, i);
    if (!isFirst)
      about(Kind::Mistake, "a second record for this hotkey: only record #" +
                               std::to_string(earlier->second + 1) + " is used");
    if (auto finding = HotkeyFinding(r.hotkey)) aboutFinding(*finding);
    const bool hasOption = menu && menu->offered.count(r.hotkey) != 0;
    // Hotkeys below 0x20 are left out since HotkeyFinding has already reported them.
    if (menu && !hasOption && r.hotkey >= 0x20)
      about(Kind::Mistake, "no option of " + menu->files + " has this hotkey");

    Corners corners{r.col1, r.row1, r.col2, r.row2};
    std::string where;
    if (r.relative != 0) {
      if (!menu) {
        // Without the menu's screen the stored corners are only offsets from an unknown place, so
        // the record skips the bounds and overlap tests and is not put among the placed blocks.
        about(Kind::Note,
              "relative to its option's text: its place on the screen cannot be checked "
              "without --menus and --menu");
        continue;
      }
      // ItemFor also finds control-character items; hasOption keeps those out, so the anchor is
      // examined only for an offered hotkey.
      if (const auto item = ItemFor(*menu, r.hotkey); item && hasOption)
        if (auto finding = AnchorFinding(*menu, *item)) aboutFinding(*finding);
      // An anchor column of 0 means none was found, as real columns start at 1; the message then
      // leaves out the "relative to" part.
      const Anchor anchor = RecordAnchor(r, menu->items, menu->screen.anchors);
      corners = ResolveCorners(r, menu->items, menu->screen.anchors);
      if (anchor.col != 0)
        where = " (relative to the text at " + Corner(anchor.col, anchor.row) + ")";
    } else if (r.col1 > r.col2 || r.row1 > r.row2) {
      about(Kind::Mistake,
            "corners not ordered: " + Block(corners) + " (the first corner is the top-left one)");
    }
    // Tests the resolved corners, so a relative record is judged by where it lands. A block
    // outside the screen still goes on to the overlap test.
    if (!Inside(corners, setting.cols, setting.rows))
      about(Kind::Mistake, "block " + Block(corners) + where + " lies outside the " +
                               std::to_string(setting.cols) + "x" + std::to_string(setting.rows) +
                               " screen");
    // Only blocks the lightbar can light take part in the overlap test.
    if (!isFirst || r.hotkey < 0x20 || r.hotkey >= 0x80) continue;
    // Comparing only with earlier blocks reports an overlapping pair once, under the later record.
    // A block that covers three earlier ones gives three findings.
    for (const Placed& other : placed)
      if (Overlap(corners, other.corners))
        about(Kind::Mistake, "block " + Block(corners) + where + " overlaps record #" +
                                 std::to_string(other.record + 1) + "'s, hotkey " +
                                 DescribeHotkey(other.hotkey) + ", at " + Block(other.corners) +
                                 ": one paints over the other");
    placed.push_back({i, r.hotkey, corners});
  }

  if (menu) {
    // Where each option leads: a menu, a file or a door that is missing is a mistake.
    bool doorsUnchecked = false;
    for (size_t i = 0; i < menu->items.size(); ++i) {
      // An item without a readable action gives nothing to follow and is passed over.
      const auto action = board::ReadAction(menu->items[i].bytes);
      if (!action) continue;
      const std::string text = board::ActionText(*action);
      // An empty answer means there is nothing to report. Without a doors file the check is given
      // a null pointer, and the flag below remembers that a door was met.
      const std::string why = board::CheckActionTarget(setting.menu->directory, *action,
                                                       setting.doors ? &*setting.doors : nullptr);
      if (!why.empty())
        out.findings.push_back({Kind::Mistake,
                                {},
                                menu->items[i].hotkey(),
                                menu->itemNames[i],
                                "the action \"" + text + "\" points nowhere: " + why});
      doorsUnchecked |= action->kind == board::ActionKind::Door && !setting.doors;
    }
    // Raised after the loop so that ten door options still give a single note.
    if (doorsUnchecked)
      out.findings.push_back(
          {Kind::Note, {}, {}, "", "door actions are checked against the doors file with --doors"});
    // The reverse of the record loop: there a record lacks an option, here an option lacks a
    // record. This must run after that loop, when the map of first records is complete.
    for (size_t i = 0; i < menu->items.size(); ++i) {
      const uint8_t hotkey = menu->items[i].hotkey();
      if (hotkey < 0x20 || first.count(hotkey) != 0) continue;
      // If items 2 and 7 share a hotkey, ItemFor returns the index of item 2 for both, so item 7
      // is skipped.
      if (ItemFor(*menu, hotkey) != i) continue;  // named once, at its first item
      out.findings.push_back({Kind::Warning,
                              {},
                              hotkey,
                              menu->itemNames[i],
                              "option " + QuotedText(menu->items[i].text()) +
                                  " has no block: the lightbar cannot light it"});
    }
    checks::AddScreenChecks(file, *setting.menu, setting.modulePath, out.findings);
  }
  return out;
}

std::string FindingLine(const GlmFinding& finding) {
  std::string line;
  // A mistake gets no prefix.
  if (finding.kind == Kind::Warning) line = "warning: ";
  if (finding.kind == Kind::Note) line = "note: ";
  // The record goes before the option when naming what a finding is about; with neither, the text
  // stands alone and a hotkey is not shown.
  if (finding.record) {
    // Index 4 gives "record #5 (byte 512)": the number counts from 1, the byte offset from 0.
    line += "record #" + std::to_string(*finding.record + 1) + " (byte " +
            std::to_string(*finding.record * HighlightRecord::kSize) + ")";
    if (finding.hotkey) line += ", hotkey " + DescribeHotkey(*finding.hotkey);
    line += ": ";
  } else if (!finding.option.empty()) {
    line += finding.option;
    if (finding.hotkey) line += ", hotkey " + DescribeHotkey(*finding.hotkey);
    line += ": ";
  }
  line += finding.text;
  // What the caller sees and the fix each go on an indented line of their own, and only when
  // filled in.
  if (!finding.sees.empty()) line += "\n    the caller sees: " + finding.sees;
  if (!finding.fix.empty()) line += "\n    fix: " + finding.fix;
  return line;
}

// ordered_json keeps the keys in the order they are added here, so moving a line changes the
// output. Notes appear in the list but have no total of their own.
nlohmann::ordered_json FindingsJson(const std::string& path, const GlmFindings& findings) {
  nlohmann::ordered_json out;
  out["file"] = path;
  out["mistakes"] = findings.count(Kind::Mistake);
  out["warnings"] = findings.count(Kind::Warning);
  // Made an array at once, since a default json value is null: a file without findings then gives
  // [] and not null.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const GlmFinding& f : findings.findings) {
    nlohmann::ordered_json entry;
    entry["kind"] = f.kind == Kind::Mistake   ? "mistake"
                    : f.kind == Kind::Warning ? "warning"
                                              : "note";
    // Fields that do not apply are left out of the entry, not written as null or "", so readers
    // must test for the key.
    if (f.record) {
      entry["record"] = *f.record + 1;
      entry["byte"] = *f.record * HighlightRecord::kSize;
    }
    if (!f.option.empty()) entry["option"] = f.option;
    if (f.hotkey) entry["hotkey"] = HotkeyJson(*f.hotkey);
    if (!f.check.empty()) entry["check"] = f.check;
    entry["text"] = f.text;
    if (!f.sees.empty()) entry["sees"] = f.sees;
    if (!f.fix.empty()) entry["fix"] = f.fix;
    list.push_back(std::move(entry));
  }
  out["findings"] = std::move(list);
  return out;
}

}  // namespace app::tools
