#include <gtest/gtest.h>

#include "support/menu_files.h"
#include "support/run_program.h"

namespace {

using test::BlockRecord;

// Menu M on a screen file: Files at (10,5), Mail at (10,6), the global Bye at (10,7); the option
// Gone is in the menu but not on the screen.
void WriteMenu(const test::TempDir& dir) {
  test::MenuFile menu;
  menu.options = {{"Files", 'F'}, {"Mail", 'M'}, {"Gone", 'G'}};
  dir.write("M.PBM", test::MenuFileBytes(menu));
  test::MenuFile global;
  global.options = {{"Bye", 'B'}};
  dir.write("GLOBAL.PBM", test::MenuFileBytes(global));
  dir.write("M.ANS", "\x1b[5;10HFiles\x1b[6;10HMail\x1b[7;10HBye");
}

TEST(GlmCheck, ReportsWhatGoesWrongAtRunTime) {
  const BlockRecord files{'F', 0x10, 9, 5, 20, 5, 0};
  const BlockRecord mail{'M', 0x20, -1, 0, 10, 0, 1};
  struct Case {
    const char* name;
    std::string bytes;
    bool withMenu;
    std::vector<std::string> extra;
    int status;
    std::vector<std::string> expected;  // each on a line of the output
  } cases[] = {
      {"clean",
       test::HighlightFileBytes({files, mail, {'B', 0x30, -1, 0, 3, 0, 1}}),
       true,
       {},
       0,
       {"no problems found"}},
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
       {"record #3 (byte 256): hotkey 'F' (0x46) again: only record #1 is used"}},
      {"not offered",
       test::HighlightFileBytes({files, {'Z', 0x10, 1, 1, 2, 1, 0}}),
       true,
       {},
       1,
       {"record #2 (byte 128): hotkey 'Z' (0x5A): no option of M.PBM and GLOBAL.PBM offers it"}},
      {"outside",
       test::HighlightFileBytes({{'F', 0x10, 70, 24, 85, 25, 0}}),
       false,
       {},
       1,
       {"record #1 (byte 0): block (70,24)-(85,25) lies outside the 80x25 screen"}},
      {"inside a wider screen",
       test::HighlightFileBytes({{'F', 0x10, 70, 24, 85, 25, 0}}),
       false,
       {"--cols", "90"},
       0,
       {"no problems found"}},
      {"row zero",
       test::HighlightFileBytes({{'F', 0x10, 1, 0, 5, 1, 0}}),
       false,
       {},
       1,
       {"record #1 (byte 0): block (1,0)-(5,1) lies outside"}},
      {"unordered",
       test::HighlightFileBytes({{'F', 0x10, 20, 5, 10, 3, 0}}),
       false,
       {},
       1,
       {"record #1 (byte 0): corners not ordered: (20,5)-(10,3)"}},
      {"relative unchecked",
       test::HighlightFileBytes({mail}),
       false,
       {},
       0,
       {"note: record #1 (byte 0): relative", "no problems found"}},
      {"relative resolved outside",
       test::HighlightFileBytes({{'M', 0x20, -10, 0, 0, 0, 1}}),
       true,
       {},
       1,
       {"record #1 (byte 0): block (0,6)-(10,6) (relative to the text at (10,6)) lies outside the "
        "80x25 screen"}},
      {"relative text missing",
       test::HighlightFileBytes({{'G', 0x20, 1, 1, 4, 1, 1}}),
       true,
       {},
       1,
       {"record #1 (byte 0): relative, but the text of option 'G' (0x47) is not on the menu "
        "screen"}},
      {"free record ignored",
       test::HighlightFileBytes({{0, 0x20, -5, -5, 100, 100, 1}, files}),
       true,
       {},
       0,
       {"no problems found"}},
      {"over 511 records",
       std::string(65536, '\0'),
       false,
       {},
       1,
       {"65536 bytes: the module holds at most 511 records"}},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    WriteMenu(dir);
    dir.write("M.GLM", c.bytes);
    std::vector<std::string> args = {"glm", "check", dir.file("M.GLM")};
    if (c.withMenu) args.insert(args.end(), {"--menus", dir.path(), "--menu", "M"});
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto result = test::RunLightbar(args);
    EXPECT_EQ(result.status, c.status) << "case " << c.name << "\n" << result.out << result.err;
    for (const std::string& line : c.expected)
      EXPECT_NE(result.out.find(dir.file("M.GLM") + ": " + line), std::string::npos)
          << "case " << c.name << ": no line '" << line << "' in\n"
          << result.out;
    if (c.status == 0) {
      EXPECT_EQ(result.out.find("outside"), std::string::npos) << "case " << c.name;
    }
  }
}

TEST(GlmCheck, SamplesHaveNoProblems) {
  for (const char* menu : {"MAIN", "FILES"}) {
    const std::string menus = test::BuildPath("samples/menus");
    const auto result = test::RunLightbar(
        {"glm", "check", menus + "/" + menu + ".GLM", "--menus", menus, "--menu", menu});
    EXPECT_EQ(result.status, 0) << menu << "\n" << result.out << result.err;
    EXPECT_EQ(result.out.find("note:"), std::string::npos) << menu << "\n" << result.out;
  }
}

}  // namespace
