/*
 * Runs glm check on highlight files built in memory and compares its exit status and its text or
 * JSON report. WriteMenu puts the same small menu, global menu and screen into a fresh directory
 * for each case, and the records are chosen against those positions. Mistakes give status 1, while
 * notes and warnings leave it at 0. The last test holds the shipped samples to the same check.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/menu_files.h"
#include "support/run_program.h"

namespace {

using test::BlockRecord;

// Menu M on a screen file: Files at (10,5), Mail at (10,6), the global Bye at (10,7); the option
// Gone is in the menu but not on the screen, the option "il" stands there twice (in Files, Mail).
void WriteMenu(const test::TempDir& dir) {
  // The text "il" starts at column 11 in Files and at column 12 in Mail, which gives the option
  // two places on the screen. The expected positions in the cases below depend on these texts, so
  // changing one means working the cases out again.
  test::MenuFile menu;
  menu.options = {{"Files", 'F'}, {"Mail", 'M'}, {"Gone", 'G'}, {"il", 'I'}};
  dir.write("M.PBM", test::MenuFileBytes(menu));
  test::MenuFile global;
  global.options = {{"Bye", 'B'}};
  dir.write("GLOBAL.PBM", test::MenuFileBytes(global));
  // The escape sequences give row before column, while the checker's reports give column first:
  // ESC[5;10H is the cell (10,5).
  dir.write("M.ANS", "\x1b[5;10HFiles\x1b[6;10HMail\x1b[7;10HBye");
}

TEST(GlmCheck, ReportsWhatGoesWrongAtRunTime) {
  // After hotkey and colour come the left column, top row, right column and bottom row; the last
  // value is 1 when the corners are offsets from the option's text.
  const BlockRecord files{'F', 0x10, 9, 5, 20, 5, 0};
  // With Mail at (10,6), offsets -1,0 and 10,0 give (9,6)-(20,6), directly below the Files block
  // and not touching it.
  const BlockRecord mail{'M', 0x20, -1, 0, 10, 0, 1};
  // Without the menu, a relative record cannot be placed and gets only a note. With it, the
  // offsets are added to the text's first cell: -10 from column 10 gives column 0, which is
  // outside, and a row offset of -1 lifts Mail's block from row 6 to row 5, into the Files block.
  // The clean case gives Gone and "il" absolute corners, since one text is missing and the other
  // stands twice. The limit of 65535 bytes is 511 records and 127 bytes, one byte short of a
  // 512th.
  struct Case {
    const char* name;
    std::string bytes;
    bool withMenu;
    std::vector<std::string> extra;
    int status;
    std::vector<std::string> expected;  // each on a line of the output
  } cases[] = {
      {"clean",
       test::HighlightFileBytes({files,
                                 mail,
                                 {'B', 0x30, -1, 0, 3, 0, 1},
                                 {'G', 0x10, 1, 1, 1, 1, 0},
                                 {'I', 0x10, 1, 2, 1, 2, 0}}),
       true,
       {},
       0,
       {"no mistakes found"}},
      {"size",
       test::HighlightFileBytes({files}) + std::string(44, '\0'),
       false,
       {},
       1,
       {"172 bytes is not a multiple of 128: the last 44 bytes (from byte 128)"}},
      {"duplicate",
       test::HighlightFileBytes({files, mail, files}),
       false,
       {},
       1,
       {"record #3 (byte 256), hotkey 'F' (0x46): a second record for this hotkey: only record #1 "
        "is used"}},
      {"not offered",
       test::HighlightFileBytes({files, {'Z', 0x10, 1, 1, 2, 1, 0}}),
       true,
       {},
       1,
       {"record #2 (byte 128), hotkey 'Z' (0x5A): no option of M.PBM and GLOBAL.PBM has this "
        "hotkey"}},
      {"outside",
       test::HighlightFileBytes({{'F', 0x10, 70, 24, 85, 25, 0}}),
       false,
       {},
       1,
       {"record #1 (byte 0), hotkey 'F' (0x46): block (70,24)-(85,25) lies outside the 80x25 "
        "screen"}},
      {"inside a wider screen",
       test::HighlightFileBytes({{'F', 0x10, 70, 24, 85, 25, 0}}),
       false,
       {"--cols", "90"},
       0,
       {"no mistakes found"}},
      {"row zero",
       test::HighlightFileBytes({{'F', 0x10, 1, 0, 5, 1, 0}}),
       false,
       {},
       1,
       {"record #1 (byte 0), hotkey 'F' (0x46): block (1,0)-(5,1) lies outside"}},
      {"unordered",
       test::HighlightFileBytes({{'F', 0x10, 20, 5, 10, 3, 0}}),
       false,
       {},
       1,
       {"record #1 (byte 0), hotkey 'F' (0x46): corners not ordered: (20,5)-(10,3)"}},
      {"relative unchecked",
       test::HighlightFileBytes({mail}),
       false,
       {},
       0,
       {"note: record #1 (byte 0), hotkey 'M' (0x4D): relative", "no mistakes found"}},
      {"relative resolved outside",
       test::HighlightFileBytes({{'M', 0x20, -10, 0, 0, 0, 1}}),
       true,
       {},
       1,
       {"record #1 (byte 0), hotkey 'M' (0x4D): block (0,6)-(10,6) (relative to the text at "
        "(10,6)) lies outside the 80x25 screen"}},
      {"relative text missing",
       test::HighlightFileBytes({{'G', 0x20, 1, 1, 4, 1, 1}}),
       true,
       {},
       1,
       {"record #1 (byte 0), hotkey 'G' (0x47): relative, but the option's text \"Gone\" is not on "
        "the menu screen: its corners are taken as absolute"}},
      {"free record ignored",
       test::HighlightFileBytes({{0, 0x20, -5, -5, 100, 100, 1}, files}),
       true,
       {},
       0,
       {"no mistakes found"}},
      {"over 511 records",
       std::string(65536, '\0'),
       false,
       {},
       1,
       {"65536 bytes (512 records): the module reads only the first 511 records (65535 bytes)"}},
      {"text twice on the screen",
       test::HighlightFileBytes({{'I', 0x10, 0, 0, 1, 0, 1}}),
       true,
       {},
       1,
       {"record #1 (byte 0), hotkey 'I' (0x49): relative to the option's text \"il\", which stands "
        "2 times on the menu screen: the block follows the first, at (11,5)"}},
      {"overlapping blocks",
       test::HighlightFileBytes({files, {'M', 0x20, 15, 4, 16, 6, 0}}),
       false,
       {},
       1,
       {"record #2 (byte 128), hotkey 'M' (0x4D): block (15,4)-(16,6) overlaps record #1's, "
        "hotkey 'F' (0x46), at (9,5)-(20,5)"}},
      {"relative block overlapping an absolute one",
       test::HighlightFileBytes({files, {'M', 0x20, 0, -1, 0, 0, 1}}),
       true,
       {},
       1,
       {"record #2 (byte 128), hotkey 'M' (0x4D): block (10,5)-(10,6) (relative to the text at "
        "(10,6)) overlaps record #1's"}},
      {"blocks side by side",
       test::HighlightFileBytes({files, {'M', 0x20, 9, 6, 20, 6, 0}, {'B', 0x20, 21, 5, 22, 5, 0}}),
       false,
       {},
       0,
       {"no mistakes found"}},
      {"every mistake of one record",
       test::HighlightFileBytes(
           {files, {'f', 0x10, 70, 24, 85, 25, 0}, {'f', 0x10, 1, 1, 1, 1, 0}}),
       false,
       {},
       1,
       {"record #2 (byte 128), hotkey 'f' (0x66): lower case: the key waits return a typed letter "
        "in upper case",
        "record #2 (byte 128), hotkey 'f' (0x66): block (70,24)-(85,25) lies outside",
        "record #3 (byte 256), hotkey 'f' (0x66): a second record for this hotkey",
        "record #3 (byte 256), hotkey 'f' (0x66): lower case", "4 mistakes"}},
      {"control character",
       test::HighlightFileBytes({{0x05, 0x10, 1, 1, 2, 1, 0}}),
       false,
       {},
       1,
       {"record #1 (byte 0), hotkey 0x05: a control character: never among the menu's hotkeys"}},
      {"high hotkey",
       test::HighlightFileBytes({{0xE1, 0x10, 1, 1, 2, 1, 0}}),
       false,
       {},
       1,
       {"record #1 (byte 0), hotkey 0xE1 (ß): the lightbar only lights hotkeys 0x20 to 0x7F"}},
      {"Del as a hotkey",
       test::HighlightFileBytes({{0x7F, 0x10, 1, 1, 2, 1, 0}}),
       false,
       {},
       0,
       {"warning: record #1 (byte 0), hotkey 0x7F: a remote caller's terminal sends 0x7F for Del",
        "no mistakes found, 1 warning"}},
      {"options without a block",
       test::HighlightFileBytes({files}),
       true,
       {},
       0,
       {"warning: M.PBM item #2, hotkey 'M' (0x4D): option \"Mail\" has no block: the lightbar "
        "cannot light it",
        "warning: GLOBAL.PBM item #1, hotkey 'B' (0x42): option \"Bye\" has no block",
        "no mistakes found, 4 warnings"}},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    // Written for each case, but the checker is pointed at it only when withMenu is set.
    WriteMenu(dir);
    dir.write("M.GLM", c.bytes);
    std::vector<std::string> args = {"glm", "check", dir.file("M.GLM")};
    // These arguments let the checker compare hotkeys with the options and place relative blocks.
    if (c.withMenu) args.insert(args.end(), {"--menus", dir.path(), "--menu", "M"});
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto result = test::RunLightbar(args);
    // A failed case does not stop the loop, so one run shows all the cases that differ.
    EXPECT_EQ(result.status, c.status) << "case " << c.name << "\n" << result.out << result.err;
    // The file name ties each text to the start of a message, but its end is open: "no mistakes
    // found" also matches when a count of warnings follows.
    for (const std::string& line : c.expected)
      EXPECT_NE(result.out.find(dir.file("M.GLM") + ": " + line), std::string::npos)
          << "case " << c.name << ": no line '" << line << "' in\n"
          << result.out;
    // Guards against false alarms, for instance for the block that ends at column 85 under --cols
    // 90, or for the free record with corners from -5 to 100.
    if (c.status == 0) {
      EXPECT_EQ(result.out.find("outside"), std::string::npos) << "case " << c.name;
    }
  }
}

TEST(GlmCheck, JsonNamesEachFindingsRecordAndHotkey) {
  test::TempDir dir;
  WriteMenu(dir);
  // The second and third blocks lie on cells of their own, so no overlap adds to the count of
  // mistakes.
  dir.write("M.GLM", test::HighlightFileBytes({{'F', 0x10, 9, 5, 20, 5, 0},
                                               {'F', 0x10, 1, 1, 1, 1, 0},
                                               {'m', 0x10, 1, 2, 1, 2, 0}}));
  const auto result = test::RunLightbar(
      {"glm", "check", dir.file("M.GLM"), "--menus", dir.path(), "--menu", "M", "--json"});
  EXPECT_EQ(result.status, 1) << result.err;
  const auto report = nlohmann::json::parse(result.out);
  EXPECT_EQ(report["file"], dir.file("M.GLM"));
  EXPECT_EQ(report["mistakes"], 3);  // F again; m lower case and offered by no option
  EXPECT_EQ(report["warnings"], 4);  // Mail, Gone, il and Bye have no block
  const auto& findings = report["findings"];
  // Stops here if the list is too short, because the lines below index into it.
  ASSERT_GE(findings.size(), 3u);
  EXPECT_EQ(findings[0]["kind"], "mistake");
  EXPECT_EQ(findings[0]["record"], 2);
  // Records count from 1 and bytes from 0, with 128 bytes to a record, so record 2 starts at byte
  // 128.
  EXPECT_EQ(findings[0]["byte"], 128);
  EXPECT_EQ(findings[0]["hotkey"], "F");
  EXPECT_EQ(findings[1]["record"], 3);
  EXPECT_EQ(findings[1]["hotkey"], "m");
  // Warnings come after the mistakes, and those of the global menu after the menu's own, so Bye is
  // last.
  EXPECT_EQ(findings.back()["kind"], "warning");
  EXPECT_EQ(findings.back()["option"], "GLOBAL.PBM item #1");
  EXPECT_EQ(findings.back()["hotkey"], "B");
}

TEST(GlmCheck, SamplesHaveNoProblems) {
  for (const char* menu : {"MAIN", "FILES"}) {
    const std::string menus = test::BuildPath("samples/menus");
    // With the samples' doors file, so that the door actions are checked too.
    const auto result =
        test::RunLightbar({"glm", "check", menus + "/" + menu + ".GLM", "--menus", menus, "--menu",
                           menu, "--doors", test::BuildPath("samples/doors.json")});
    EXPECT_EQ(result.status, 0) << menu << "\n" << result.out << result.err;
    // A note would mean that a relative block was left unchecked, which must not happen when the
    // menu is given.
    EXPECT_EQ(result.out.find("note:"), std::string::npos) << menu << "\n" << result.out;
  }
}

}  // namespace
