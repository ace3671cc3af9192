/*
 * Covers the way from a drawn screen to a working lightbar. The menu new command finds hotkey
 * texts on a screen and writes a JSON source, menu make turns that into a menu file, and glm auto
 * lays a highlight block over each option's text. The tests run these commands on temporary
 * directories and compare the files left there. The last test runs the README's steps in order,
 * each building on the files of the one before, and then places a call on the result.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

#include "support/menu_files.h"
#include "support/run_program.h"
#include "tools/readme_steps.h"

namespace {

using nlohmann::json;
using Options = std::vector<std::pair<std::string, std::string>>;

// A SAUCE record as art editors append it: an end mark, then 128 bytes starting "SAUCE00".
std::string Sauce(const std::string& title) {
  // The title follows the seven-byte mark directly and spaces fill the record to 128 bytes. A
  // title that looks like an option, such as "[Z] Zzz", therefore shows whether the record was
  // read as part of the screen.
  std::string record = "SAUCE00" + title;
  record.resize(128, ' ');
  return "\x1A" + record;
}

// Keeps the items in file order and with their duplicates, so a comparison also checks the order
// of the options.
Options ItemsOf(const std::string& path) {
  std::ifstream in(path);
  const json source = json::parse(in);
  Options out;
  for (const auto& item : source["items"]) out.emplace_back(item["hotkey"], item["text"]);
  return out;
}

TEST(MenuNew, OneOptionForEachHotkeyTextOfTheScreen) {
  // An empty expected list means that the command must refuse the screen. Options are expected in
  // screen order, not in the order of the bytes: Begin on row 1 comes before End on row 10, though
  // End is drawn first. A text that also stands earlier on the screen takes its mark along: plain
  // "Mail" would be found first inside "Read Mail", while "[M] Mail" stands there once.
  struct Case {
    const char* name;
    std::string screen;
    Options expected;
    std::string warning;  // on standard error, when not empty
  } cases[] = {
      {"bracketed", "\x1b[3;5H[M] Mail\x1b[4;5H[N] News", {{"M", "Mail"}, {"N", "News"}}, ""},
      {"parenthesis after", "\x1b[3;5HM) Mail\r\nN) News", {{"M", "Mail"}, {"N", "News"}}, ""},
      {"in the word", "\x1b[3;5H(M)ail (N)ews", {{"M", "(M)ail"}, {"N", "(N)ews"}}, ""},
      {"lower-case mark",
       "\x1b[3;5H[m] more mail\r\n[n] news",
       {{"M", "more mail"}, {"N", "news"}},
       ""},
      {"digit and question mark",
       "1) One\r\n[?] Help\r\n[!] Hint",
       {{"1", "One"}, {"?", "Help"}, {"!", "Hint"}},
       ""},
      {"two on a row, two spaces apart",
       "\x1b[1;33m[F] File areas  \x1b[0m[M] Message areas",
       {{"F", "File areas"}, {"M", "Message areas"}},
       ""},
      {"next mark ends a text", "[F] Files [M] Mail", {{"F", "Files"}, {"M", "Mail"}}, ""},
      {"text elsewhere too: the mark goes with it",
       "Read Mail\r\n[M] Mail\r\n[N] News",
       {{"M", "[M] Mail"}, {"N", "News"}},
       ""},
      {"box drawing around", "\xBA [X] Exit \xBA [Y] Yes \xBA", {{"X", "Exit"}, {"Y", "Yes"}}, ""},
      {"copyright is no option", "(c) 1994 The Sysop\r\n(C) 2001", {}, "no hotkey-like text"},
      {"a word is no mark", "box) cat(M) x", {}, "no hotkey-like text"},
      {"hotkey taken",
       "[M] Mail\r\nM) More\r\n[N] News",
       {{"M", "Mail"}, {"N", "News"}},
       "hotkey 'M' (0x4D) again for \"More\""},
      {"SAUCE record not read",
       "[Q] Quit [R] Read" + Sauce("[Z] Zzz"),
       {{"Q", "Quit"}, {"R", "Read"}},
       ""},
      {"cursor moves place texts",
       "\x1b[10;70H[E] End\x1b[1;1H[B] Begin",
       {{"B", "Begin"}, {"E", "End"}},
       ""},
      // A menu draws its options alike: one of a kind, or marks alone, are no menu.
      {"one option", "\x1b[3;5H[M] Mail", {}, "no menu here: no two options stand alike"},
      {"one of each kind", "[M] Mail\r\nN) News", {}, "no menu here: no two options stand alike"},
      {"marks alone",
       "[/] search  [#] stats  [*] more",
       {},
       "no menu here: its only keys are marks"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    dir.write("S.ANS", c.screen);
    const auto result =
        test::RunLightbar({"menu", "new", "T", "--menus", dir.path(), "--from", dir.file("S.ANS")});
    // Without an option nothing is written, and the exit status says so.
    ASSERT_EQ(result.status, c.expected.empty() ? 1 : 0) << "case " << c.name << ": " << result.err;
    if (c.expected.empty())
      EXPECT_FALSE(std::filesystem::exists(dir.file("T.menu.json"))) << "case " << c.name;
    else
      EXPECT_EQ(ItemsOf(dir.file("T.menu.json")), c.expected) << "case " << c.name;
    // A case without a warning demands an empty standard error, so an unexpected message fails it
    // too.
    if (c.warning.empty())
      EXPECT_EQ(result.err, "") << "case " << c.name;
    else
      EXPECT_NE(result.err.find(c.warning), std::string::npos)
          << "case " << c.name << ": " << result.err;
  }
}

TEST(MenuNew, WritesASkeletonAndAnEmptyGlobalMenuOnce) {
  test::TempDir dir;
  // Without --from there is no screen to read, and the source gets a single item.
  const auto first = test::RunLightbar({"menu", "new", "T", "--menus", dir.path()});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(ItemsOf(dir.file("T.menu.json")).size(), 1u);
  // An empty global menu is 315 zero bytes.
  EXPECT_EQ(dir.read("GLOBAL.PBM"), std::string(315, '\0'));
  // The skeleton has to be valid input for menu make before anyone edits it.
  const auto made =
      test::RunLightbar({"menu", "make", dir.file("T.menu.json"), "-o", dir.file("T.PBM")});
  EXPECT_EQ(made.status, 0) << made.err;

  // A second run keeps what is there.
  dir.write("GLOBAL.PBM", "kept");
  // GLOBAL.PBM now holds text that the command would not write, so any rewrite would show.
  const auto again = test::RunLightbar({"menu", "new", "T", "--menus", dir.path()});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("T.menu.json: already there; give --force"), std::string::npos);
  // --force replaces the menu's JSON source but still leaves an existing GLOBAL.PBM alone.
  EXPECT_EQ(test::RunLightbar({"menu", "new", "T", "--menus", dir.path(), "--force"}).status, 0);
  EXPECT_EQ(dir.read("GLOBAL.PBM"), "kept");
}

TEST(GlmAuto, OneRelativeBlockOverEachOptionsText) {
  test::TempDir dir;
  test::MenuFile menu;
  // Besides plain options this has one missing from the screen, one given twice, and one with a
  // control code as its hotkey, for which no record is expected.
  menu.options = {{"Files", 'F'}, {"Gone", 'G'}, {"Mail", 'M'}, {"Mail", 'M'}, {"Ctl", 0x05}};
  dir.write("T.PBM", test::MenuFileBytes(menu));
  test::MenuFile global;
  global.options = {{"Bye", 'B'}};
  dir.write("GLOBAL.PBM", test::MenuFileBytes(global));
  dir.write("T.ANS", "\x1b[5;10HFiles\x1b[6;78HMail\x1b[7;10HBye");
  const auto result = test::RunLightbar({"glm", "auto", "T", "--menus", dir.path()});
  ASSERT_EQ(result.status, 0) << result.err;
  // A text that is not found is reported on standard error, and the command still succeeds with
  // the other options.
  EXPECT_NE(result.err.find("'G' (0x47) \"Gone\": its text is not on the screen"),
            std::string::npos)
      << result.err;
  // Files, Mail (cut at the row's end, once), Bye; each relative, from its text's first cell;
  // Files and Bye stand in one column, a list, and share its width.
  EXPECT_EQ(dir.read("T.GLM"), test::HighlightFileBytes({{'F', 0x10, 0, 0, 4, 0, 1},
                                                         {'M', 0x10, 0, 0, 2, 0, 1},
                                                         {'B', 0x10, 0, 0, 4, 0, 1}}));
  // The generated file must pass the checker with its menu. Gone still has no block, but that is a
  // warning, which leaves the status at 0.
  const auto check =
      test::RunLightbar({"glm", "check", dir.file("T.GLM"), "--menus", dir.path(), "--menu", "T"});
  EXPECT_EQ(check.status, 0) << check.out;

  EXPECT_EQ(test::RunLightbar({"glm", "auto", "T", "--menus", dir.path()}).status, 1)
      << "an existing file is kept";
  EXPECT_EQ(test::RunLightbar(
                {"glm", "auto", "T", "--menus", dir.path(), "--force", "--colour", "bright red"})
                .status,
            0);
  // Bright red is 4 with the bright bit 8, so 12 in the high nibble: 0xC0.
  EXPECT_EQ(static_cast<uint8_t>(dir.read("T.GLM")[1]), 0xC0);
}

// The README's "Your first menu": its commands, run one by one on a temporary directory, end in
// a lightbar whose call selects an option.
TEST(FirstMenu, TheReadmeWalkthroughWorks) {
  const std::vector<std::string> commands = test::ReadmeSteps("## Your first menu");
  ASSERT_FALSE(commands.empty()) << "no walkthrough in README.md";
  // Keeps the walkthrough short enough for a first menu.
  EXPECT_LE(commands.size(), 10u);

  test::TempDir dir;
  // A screen as an art editor saves it: CP437 boxes, colours, a SAUCE record.
  dir.write("art.ANS",
            "\x1b[0m\x1b[2J\x1b[1;1H\xC9\xCD\xCD\xBB\x1b[3;5H\x1b[1;33m[F]\x1b[0m Files"
            "\x1b[4;5H\x1b[1;33m[M]\x1b[0m Message areas\x1b[5;5H\x1b[1;33m[G]\x1b[0m "
            "Goodbye" +
                Sauce("My menu"));
  size_t ran = 0;
  for (const std::string& command : commands) {
    // The call below stands for the sessions and the password prompt.
    if (test::IsInteractiveStep(command)) continue;
    // The README's example paths are mapped into the temporary directory, so the commands run as
    // printed without touching a real home directory.
    const auto result = test::RunReadmeStep(
        command, dir.path(), {{"~/bbs", dir.path()}, {"~/art/MYMENU.ANS", dir.file("art.ANS")}});
    EXPECT_EQ(result.status, 0) << command << "\n" << result.out << result.err;
    ++ran;
  }
  // Skipped steps do not count; without this floor, a walkthrough of interactive steps alone would
  // pass untested.
  EXPECT_GE(ran, 5u);
  // The first Down lights Files on row 3, the second moves to Message areas on row 4, and Enter
  // selects it, hence the result M.
  const auto call = test::RunLightbar(
      {"call", "--menus", dir.path() + "/menus", "--menu", "MYMENU", "--keys", "Down Down Enter"});
  ASSERT_EQ(call.status, 0) << call.err;
  EXPECT_EQ(json::parse(call.out)["result"], "M");
}

}  // namespace
