// Whole edit sessions through `lightbar call`: keys in, the report and the highlight file out.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/editor_support.h"
#include "support/run_program.h"

namespace {

using editor_test::Hex;
using editor_test::Item;
using editor_test::MenuFile;
using editor_test::Record;
using nlohmann::json;

// Builds one expected status row from a template. `number` counts from 1 and must lie in 1 to 4,
// as it indexes the table unchecked; `mode` must have three characters, or the row would no longer
// be 80 cells long.
std::string Text(int number, char hotkey, const char* mode) {
  static const char* const kTexts[] = {
      " EDIT MODE: Menu option (x:ABS)  Select menu option with PageUp and PageDown    ",
      " EDIT MODE: Menu option (x:ABS)  Cursor keys, SPACE-Block Start/End, DEL-Delete ",
      " EDIT MODE: Menu option (x:ABS)  Change highlight colour F9/F10. (If defined)   ",
      " EDIT MODE: Menu option (x:ABS)  Press ESCAPE to return to normal mode.         ",
  };
  std::string text = kTexts[number - 1];
  text[25] = hotkey;
  text.replace(27, 3, mode);
  return text;
}

// A menu of three options shown one a line: Files (A) and Mail (B) are found on screen, the
// text of C begins with ';' and is never anchored.
class EditSession : public ::testing::Test {
 protected:
  // Googletest builds a new fixture for each TEST_F, so a test begins with its own directory
  // holding two menus and no highlight file. GLOBAL.PBM is a bare header without items.
  EditSession() {
    dir.write("MAIN.PBM", MenuFile({Item('A', "Files"), Item('B', "Mail"), Item('C', ";Quit")}));
    dir.write("GLOBAL.PBM", MenuFile({}));
  }

  // Runs the program once and parses its report. Files in `dir` carry over from one call to the
  // next, so a test can edit in one call and look at the effect in another. The check is an EXPECT
  // because a fatal ASSERT returns void and cannot stand in a function that returns json.
  json call(const std::string& keys, std::vector<std::string> extra = {}) const {
    std::vector<std::string> args = {"call",  "--menus",          dir.path(), "--menu", "MAIN",
                                     "--now", "2024-01-01 12:00", "--keys",   keys};
    args.insert(args.end(), extra.begin(), extra.end());
    const test::ProgramResult run = test::RunLightbar(args);
    EXPECT_EQ(run.status, 0) << run.err;
    return json::parse(run.out);
  }
  std::string glm() const { return dir.read("MAIN.GLM"); }
  bool glmExists() const { return std::filesystem::exists(dir.file("MAIN.GLM")); }

  test::TempDir dir;
};

// Rows count from 1 in the tests and from 0 in the report's array.
std::string Row(const json& report, int row) {
  return report["screen"]["chars"][static_cast<size_t>(row - 1)].get<std::string>();
}
std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}
// Holds two hex digits per cell, so an 80-column row gives 160 characters.
std::string RowAttrs(const json& report, int row) {
  return report["screen"]["attrs"][static_cast<size_t>(row - 1)].get<std::string>();
}

// None of these key lists ends the call, so the input runs out with edit mode still on screen and
// the report shows the row as it last stood. Four waits of five seconds bring text 1 back; 3 and 2
// seconds around a stray letter add up to one full wait.
TEST_F(EditSession, StatusRowShowsEachTextInTurn) {
  struct Case {
    const char* keys;
    std::string shown;
  };
  const Case cases[] = {
      {"AltF", Text(1, 'A', "REL")},
      {"AltF wait:5", Text(2, 'A', "REL")},
      {"AltF wait:5 wait:5", Text(3, 'A', "REL")},
      {"AltF wait:5 wait:5 wait:5", Text(4, 'A', "REL")},
      {"AltF wait:5 wait:5 wait:5 wait:5", Text(1, 'A', "REL")},
      {"AltF PgDn", Text(1, 'B', "REL")},
      {"AltF PgDn PgDn PgDn", Text(1, 'A', "REL")},
      // Only the hotkey changes at once; ABS comes with the next text.
      {"AltF PgUp", Text(1, 'C', "REL")},
      {"AltF PgUp wait:5", Text(2, 'C', "ABS")},
      // A letter that is no hotkey does not restart the five seconds.
      {"AltF wait:3 x wait:2", Text(2, 'A', "REL")},
  };
  for (const Case& c : cases) {
    const json report = call(c.keys);
    EXPECT_EQ(report["ended"], "input exhausted") << "case " << c.keys;
    EXPECT_EQ(Row(report, 25), c.shown) << "case " << c.keys;
    EXPECT_EQ(RowAttrs(report, 25), Repeat("70", 80)) << "case " << c.keys;
    EXPECT_EQ(report["output"].get<std::string>().find("EDIT MODE"), std::string::npos)
        << "case " << c.keys << ": the status row is local only";
  }
}

TEST_F(EditSession, EveryChangeIsInTheFileAtOnce) {
  struct Case {
    const char* name;
    const char* keys;
    std::string file;
  };
  // A's text begins at (1, 1) here. F10 raises the background and F9 lowers it, so the recoloured
  // block goes 0x10, 0x20, 0x30, 0x20, 0x30. Paging to C leaves the cursor on A's text, so its
  // corners are (2, 1) and (3, 1), stored as screen positions.
  const Case cases[] = {
      {"a block relative to A's text", "AltF Space Right Right Down Space Esc",
       Record('A', 0x10, 0, 0, 2, 1, 1)},
      {"marked backwards", "AltF Down Down Right Right Space Up Up Left Left Space Esc",
       Record('A', 0x10, 0, 0, 2, 2, 1)},
      {"recoloured", "AltF Space Right Space F10 F10 F9 F10 Esc", Record('A', 0x30, 0, 0, 1, 0, 1)},
      {"C has no anchor: absolute", "AltF PgUp Right Space Right Space Esc",
       Record('C', 0x10, 2, 1, 3, 1, 0)},
      {"deleted and defined again", "AltF Space Space Del Space Right Space Esc",
       Record('A', 0x10, 0, 0, 1, 0, 1)},
      {"nothing defined: an empty file", "AltF F9 F10 Del Esc", ""},
  };
  for (const Case& c : cases) {
    // Without this a case would find the records left by the one before it.
    std::filesystem::remove(dir.file("MAIN.GLM"));
    const json report = call(c.keys, {"--log-calls"});
    EXPECT_EQ(report["ended"], "returned") << "case " << c.name;
    EXPECT_EQ(report["result"], "\r") << "case " << c.name;
    EXPECT_EQ(report["hooks"], 0) << "case " << c.name;
    EXPECT_TRUE(glmExists()) << "case " << c.name;
    // Comparing the whole file also catches a record too many: the block defined again after Del
    // has to go into the freed record, not behind it.
    EXPECT_EQ(Hex(glm()), Hex(c.file)) << "case " << c.name;
    EXPECT_EQ(Row(report, 25), std::string(80, ' ')) << "case " << c.name;
    EXPECT_EQ(report["output"].get<std::string>().find("EDIT MODE"), std::string::npos)
        << "case " << c.name;
    const json& calls = report["calls"];
    EXPECT_EQ(std::count(calls.begin(), calls.end(), json::array({"editmode", "off"})), 1)
        << "case " << c.name;
  }
}

TEST_F(EditSession, DefinedBlocksShowOnEntryAndTheNextCallUsesThem) {
  // Hotkey 0 makes the record free. It covers columns 1 to 4 of row 3, where paint would show.
  const std::string freeRecord = Record(0, 0x40, 1, 3, 4, 3);
  dir.write("MAIN.GLM", Record('B', 0x30, 0, 0, 3, 0, 1) + freeRecord);
  const json edit = call("AltF PgDn Space Right Space Esc");
  // Four cells have 37 although the new block is two wide. Columns 1 and 2 were painted again in
  // the same colour, and the old paint on 3 and 4 stays for the rest of the session.
  EXPECT_EQ(RowAttrs(edit, 2).substr(0, 10), "3737373707") << "B's block in its colour";
  EXPECT_EQ(RowAttrs(edit, 3).substr(0, 8), "07070707") << "the free record is not painted";
  EXPECT_EQ(Hex(glm()), Hex(Record('B', 0x30, 0, 0, 1, 0, 1) + freeRecord))
      << "B's record changed in place with its colour, the free record left";
  // The next call's lightbar lights the redefined block.
  const json next = call("Down");
  // Just columns 1 and 2 light up now, because the stored corners 0, 0 and 1, 0 are counted from
  // Mail at (1, 2).
  EXPECT_EQ(RowAttrs(next, 2).substr(0, 10), "3737070707");
}

TEST_F(EditSession, HotkeyEndsTheCallWithTheScreenAsItWas) {
  for (const char* keys : {"AltF b", "AltF Space Right Down b", "AltF wait:5 Space Right B"}) {
    // A run without keys gives the picture to get back to. Rows 1 and 2 are where the markings
    // ran, and row 25 is the status row.
    const json before = call("");
    const json report = call(keys, {"--log-calls"});
    EXPECT_EQ(report["ended"], "returned") << "case " << keys;
    EXPECT_EQ(report["result"], "B") << "case " << keys;
    EXPECT_EQ(report["hooks"], 0) << "case " << keys;
    for (int row : {1, 2, 25}) {
      EXPECT_EQ(Row(report, row), Row(before, row)) << "case " << keys << " row " << row;
      EXPECT_EQ(RowAttrs(report, row), RowAttrs(before, row)) << "case " << keys << " row " << row;
    }
    const json& calls = report["calls"];
    EXPECT_EQ(std::count(calls.begin(), calls.end(), json::array({"editmode", "off"})), 1)
        << "case " << keys;
    EXPECT_FALSE(glmExists()) << "case " << keys;
  }
}

// The text is cut at 40 columns and padded with 52 blanks at 132, while attribute 70 covers the
// full width in both.
TEST_F(EditSession, StatusRowOnNarrowAndWideScreens) {
  struct Case {
    int cols;
    std::string shown;
  };
  const Case cases[] = {
      {40, Text(1, 'A', "REL").substr(0, 40)},
      {132, Text(1, 'A', "REL") + std::string(52, ' ')},
  };
  for (const Case& c : cases) {
    const std::string cols = std::to_string(c.cols);
    const json shown = call("AltF", {"--cols", cols});
    EXPECT_EQ(Row(shown, 25), c.shown) << "case " << c.cols;
    std::string attrs;
    for (int i = 0; i < c.cols; ++i) attrs += "70";
    EXPECT_EQ(RowAttrs(shown, 25), attrs) << "case " << c.cols;

    const json before = call("", {"--cols", cols});
    // The wait puts text 2 in place of text 1 before Esc, so the row that comes back must be the
    // host's and not the one edit mode showed before.
    const json after = call("AltF wait:5 Esc", {"--cols", cols});
    EXPECT_EQ(after["result"], "\r") << "case " << c.cols;
    EXPECT_EQ(Row(after, 25), Row(before, 25)) << "case " << c.cols;
    EXPECT_EQ(RowAttrs(after, 25), RowAttrs(before, 25)) << "case " << c.cols;
  }
}

}  // namespace
