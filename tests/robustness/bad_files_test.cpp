// Menu directories with bad files, each with the behaviour the host and the module have:
//
// | case                                  | behaviour                                            |
// |---------------------------------------|------------------------------------------------------|
// | menu file of 0 bytes                  | no items, no prompt; GLOBAL.PBM's options still work |
// | menu file shorter than its header     | the header bytes there are read; no items            |
// | header and part of an item            | no items: a part shorter than an item holds none     |
// | three items and a trailing part       | three items; the trailing part is ignored            |
// | GLOBAL.PBM missing                    | the menu's own options only                          |
// | menu file missing                     | GLOBAL.PBM's options only; the screen file is shown  |
// | prompt without its NUL                | the prompt ends with its field (200 bytes)           |
// | option text without its NUL           | the text ends before the hotkey byte                 |
// | highlight file of 0 or 127 bytes      | present with no records: no block, no highlight      |
// | highlight file of 300 bytes           | two records; the last 44 bytes are ignored           |
// | highlight file of 70,000 bytes        | its first 511 records (65,535 bytes) are used        |
// | highlight file that is a directory    | no highlight file; the editor writes nothing         |
// | corner values -128..127               | the part on the screen painted and restored; nothing |
// |                                       | outside the screen written                           |
// | menu, screen or global file a folder  | read as missing (menu_display_test.cpp)              |
// | highlight file unreadable, read-only  | see file_permissions_test.cpp                        |
//
// Every call ends as a call does: the result in the keyboard buffer, no hook left, the screen as
// the menu display left it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "robustness/robust_call.h"
#include "support/menu_files.h"

namespace robustness {
namespace {

constexpr size_t kHeader = 315;
constexpr size_t kItem = 514;

std::string Printed(const CallRun& run) {
  std::string text;
  for (const board::HostCall& call : run.calls)
    if (call.name == "print") text += std::get<std::string>(call.args[0]);
  return text;
}

// `restored`: the screen is the menu display's again (edit mode leaves its blocks, a prompt
// stays on screen).
void ExpectCleanEnd(const CallRun& run, std::optional<uint8_t> result, const std::string& name,
                    bool restored = true) {
  EXPECT_EQ(run.outcome.ended, "returned") << "case " << name;
  EXPECT_EQ(run.result(), result) << "case " << name;
  EXPECT_EQ(run.hooks, 0) << "case " << name;
  EXPECT_FALSE(run.editModeOn) << "case " << name;
  EXPECT_EQ(run.strayWrite, std::nullopt) << "case " << name;
  if (restored) {
    EXPECT_TRUE(run.screenAfter == run.screenBefore) << "case " << name << ": screen not restored";
  }
}

// A record's bytes, 128 of them.
std::string Record(test::BlockRecord record) {
  return test::HighlightFileBytes({record});
}

// A, B, free records, C as record 510 (the last that the loader reads), ? as record 511.
void SeventyThousand(SmallMenu& m) {
  const std::string records = SmallMenu::HighlightBytes();
  std::string big = records.substr(0, 256) + std::string(510 * 128 - 256, '\0') +
                    Record({'C', 0x40, 3, 4, 10, 4});
  big += Record({'?', 0x50, 3, 6, 9, 6});
  big.resize(70'000, '\0');
  m.write("MAIN.GLM", big);
}

TEST(BadFiles, MenuAndHighlightFilesOfEveryBadShape) {
  const std::string menu = SmallMenu::MenuBytes();
  const std::string records = SmallMenu::HighlightBytes();
  std::string unterminatedPrompt = menu;
  std::fill_n(unterminatedPrompt.begin() + 4, 200, 'P');
  std::string unterminatedText = menu;
  std::fill_n(unterminatedText.begin() + kHeader + 4, 321, 'T');  // option A's text field
  struct Case {
    const char* name;
    std::function<void(SmallMenu&)> change;
    const char* keys;
    std::optional<uint8_t> result;
    bool restored = true;
  } cases[] = {
      {"menu file of 0 bytes", [](SmallMenu& m) { m.write("MAIN.PBM", ""); }, "Down A ?", '?'},
      {"menu file of 0 bytes, Enter", [](SmallMenu& m) { m.write("MAIN.PBM", ""); }, "Down Enter",
       '\r'},
      {"menu file shorter than its header",
       [&](SmallMenu& m) { m.write("MAIN.PBM", menu.substr(0, 100)); }, "Down B Enter", '\r'},
      {"header and part of an item",
       [&](SmallMenu& m) { m.write("MAIN.PBM", menu.substr(0, kHeader + 300)); }, "A Enter", '\r'},
      {"three items and a trailing part",
       [&](SmallMenu& m) { m.write("MAIN.PBM", menu + std::string(100, 'x')); }, "Down Down Enter",
       'B'},
      {"GLOBAL.PBM missing", [](SmallMenu& m) { std::filesystem::remove(m.file("GLOBAL.PBM")); },
       "Down ? Enter", 'A'},
      {"menu file missing", [](SmallMenu& m) { std::filesystem::remove(m.file("MAIN.PBM")); },
       "Down A ?", '?'},
      {"prompt without its NUL", [&](SmallMenu& m) { m.write("MAIN.PBM", unterminatedPrompt); },
       "Down Enter", 'A', false},
      {"option text without its NUL", [&](SmallMenu& m) { m.write("MAIN.PBM", unterminatedText); },
       "Down Down Enter", 'B'},
      {"highlight file of 0 bytes", [](SmallMenu& m) { m.write("MAIN.GLM", ""); }, "Down Enter",
       '\r'},
      {"highlight file of 127 bytes",
       [&](SmallMenu& m) { m.write("MAIN.GLM", records.substr(0, 127)); }, "Down Enter", '\r'},
      {"highlight file of 300 bytes",
       [&](SmallMenu& m) { m.write("MAIN.GLM", records.substr(0, 300)); }, "Down Down Enter", 'B'},
      {"highlight file of 70,000 bytes: record 510 is read", SeventyThousand,
       "Down Down Down Enter", 'C'},
      {"highlight file of 70,000 bytes: record 511 is not", SeventyThousand,
       "Down Down Down Down Enter", 'A'},  // from C back to A, not on to ? below C
      {"highlight file that is a directory",
       [](SmallMenu& m) {
         std::filesystem::remove(m.file("MAIN.GLM"));
         std::filesystem::create_directory(m.file("MAIN.GLM"));
       },
       "Down Enter", '\r'},
  };
  for (const Case& c : cases) {
    SmallMenu menuDir;
    c.change(menuDir);
    const CallRun run = CallInProcess(menuDir.path(), c.keys);
    ExpectCleanEnd(run, c.result, c.name, c.restored);
  }
}

TEST(BadFiles, UnterminatedPromptEndsWithItsField) {
  SmallMenu menuDir;
  std::string menu = SmallMenu::MenuBytes();
  std::fill_n(menu.begin() + 4, 200, 'P');  // bytes 4..203, no NUL among them
  menu[204] = 'X';                          // the prompt colour: not part of the text
  menuDir.write("MAIN.PBM", menu);
  const CallRun run = CallInProcess(menuDir.path(), "Enter");
  const std::string printed = Printed(run);
  EXPECT_NE(printed.find(std::string(200, 'P')), std::string::npos);
  EXPECT_EQ(std::count(printed.begin(), printed.end(), 'P'), 200);
  EXPECT_EQ(printed.find('X'), std::string::npos);
}

TEST(BadFiles, HighlightFileOfSeventyThousandBytesIsEditedInPlace) {
  SmallMenu menuDir;
  std::string big = SmallMenu::HighlightBytes();
  big.resize(70'000, '\0');  // free records up to the end, and a part of 112 bytes
  menuDir.write("MAIN.GLM", big);
  // The editor defines option A's block again: in its own record, record 0.
  const CallRun run = CallInProcess(menuDir.path(), "AltF Space Right Right Space Esc");
  ExpectCleanEnd(run, '\r', "edit", false);
  const std::string after = menuDir.read("MAIN.GLM");
  ASSERT_EQ(after.size(), big.size());
  EXPECT_EQ(after.substr(128), big.substr(128));
  EXPECT_NE(after.substr(0, 128), big.substr(0, 128));
  EXPECT_EQ(after[0], 'A');
}

TEST(BadFiles, HighlightDirectoryIsNeitherReadNorWritten) {
  SmallMenu menuDir;
  std::filesystem::remove(menuDir.file("MAIN.GLM"));
  std::filesystem::create_directory(menuDir.file("MAIN.GLM"));
  const CallRun run =
      CallInProcess(menuDir.path(), "AltF Space Right Space F9 F10 PgDn Space Down Space Del Esc");
  ExpectCleanEnd(run, '\r', "edit", false);
  EXPECT_TRUE(std::filesystem::is_directory(menuDir.file("MAIN.GLM")));
  EXPECT_TRUE(std::filesystem::is_empty(menuDir.file("MAIN.GLM")));
}

CallOptions NarrowScreen() {
  CallOptions options;
  options.cols = 40;
  return options;
}

// Every corner value in every corner field, absolute and relative: each call paints and
// restores its blocks, moving over all of them, and writes nothing outside the screen. Two
// values a call: records with the same hotkey are blocks of their own.
TEST(BadFiles, CornerValuesFromMinus128To127) {
  SmallMenu menuDir;
  for (int v = -128; v < 0; ++v) {
    std::vector<test::BlockRecord> records;
    for (const int value : {v, v + 128}) {
      const auto a = static_cast<int8_t>(value);
      const auto b = static_cast<int8_t>(-1 - value);
      records.insert(records.end(), {{'A', 0x10, a, a, a, a},
                                     {'B', 0x20, a, 1, b, 25},
                                     {'C', 0x30, 1, a, 40, b},
                                     {'?', 0x40, a, b, b, a, 1}});
    }
    menuDir.write("MAIN.GLM", test::HighlightFileBytes(records));
    const CallRun run =
        CallInProcess(menuDir.path(), "Down Right Down Up Left Left Down Enter", NarrowScreen());
    const std::string name = "corners " + std::to_string(v) + " and " + std::to_string(v + 128);
    ASSERT_TRUE(run.result().has_value()) << name;
    ExpectCleanEnd(run, run.result(), name);
    for (const board::HostCall& call : run.calls) {
      if (call.name != "gotoxy") continue;
      const int col = std::get<int>(call.args[0]);
      const int row = std::get<int>(call.args[1]);
      EXPECT_TRUE(col >= 1 && col <= 40 && row >= 1 && row <= 25)
          << name << ": move to (" << col << ", " << row << ")";
    }
  }
}

}  // namespace
}  // namespace robustness
