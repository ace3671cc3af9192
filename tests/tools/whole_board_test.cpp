// A whole board from a theme's screens: menu new --all and the --all forms of menu make, glm
// auto and glm check, and the README's "Your first board". Every screen here is made by the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "tools/readme_steps.h"

namespace {

using nlohmann::json;
using Actions = std::map<std::string, std::string>;  // hotkey -> action ("" for none)

// A menu screen: each "[K] text" on a row of its own, the mark in yellow.
std::string MenuScreen(const std::vector<std::string>& options) {
  // The art on row 1 pushes the options down: option number n, from 1, stands on row n + 1, and
  // its text after "[K] " starts in column 5. Rows end in CR LF because menu new refuses a screen
  // with bare line feeds.
  std::string screen = "\x1b[0m\x1b[2J\xC9\xCD\xCD\xBB\r\n";
  // substr(3) throws std::out_of_range on an option shorter than three characters, so each must
  // begin with its full "[K]".
  for (const std::string& option : options)
    screen += "\x1b[1;33m" + option.substr(0, 3) + "\x1b[0m" + option.substr(3) + "\r\n";
  return screen;
}

// A SAUCE record with a title, after the end mark.
std::string Sauce(const std::string& title) {
  // In a SAUCE record the title follows the five-letter mark and the two-digit version, at offset
  // 7, and the record is 128 bytes long. With the end mark before it, 129 bytes are added to a
  // screen.
  std::string record = "SAUCE00" + title;
  record.resize(128, ' ');
  return "\x1A" + record;
}

// A theme of four screens: two menus, a bulletin and the goodbye screen.
void WriteTheme(const test::TempDir& dir, const std::string& sub) {
  std::filesystem::create_directories(dir.file(sub));
  dir.write(sub + "/MAIN.ANS", MenuScreen({"[F] Files", "[B] Bulletins", "[C] Chat with the sysop",
                                           "[M] Message areas", "[R] Return", "[G] Goodbye"}));
  dir.write(sub + "/FILES.ANS", MenuScreen({"[L] List files", "[Q] Quit to main", "[H] Hang up"}));
  dir.write(sub + "/MSGS.ANS",
            MenuScreen({"[R] Read", "[W] Write", "[X] Back"}) + Sauce("Message areas"));
  dir.write(sub + "/BULLETIN.ANS", "\x1b[1;36mThe board is open.\r\n");
  dir.write(sub + "/GOODBYE.ANS", "Thanks for calling!\r\n");
}

// Reads back a JSON source that menu new wrote. An item without "action" gives "", so a missing
// action can be compared like the others. The source must have an "items" list, since a const json
// may not be indexed with a key it lacks.
Actions ActionsOf(const std::string& path) {
  std::ifstream in(path);
  const json source = json::parse(in);
  Actions out;
  for (const auto& item : source["items"]) out[item["hotkey"]] = item.value("action", "");
  return out;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// {dropfile} goes into the file as it stands. The program's path is put between quotes unescaped,
// so a build path may hold no quote or backslash.
std::string DoorsFile() {
  return "{\"doors\": {\"CHAT\": {\"command\": [\"" + test::BuildPath("samples/chat-door") +
         "\", \"{dropfile}\"]}}}\n";
}

TEST(MenuNewAll, ProposesTheActionsTheTextsName) {
  test::TempDir dir;
  WriteTheme(dir, "menus");
  dir.write("doors.json", DoorsFile());
  const std::string menus = dir.file("menus");
  const auto made = test::RunLightbar(
      {"menu", "new", "--all", "--menus", menus, "--doors", dir.file("doors.json")});
  ASSERT_EQ(made.status, 0) << made.err;
  // The options take different ways to their actions: Files by a screen's file name, Bulletins by
  // the art screen BULLETIN, Chat by the door in doors.json, Message areas by a SAUCE title.
  // Goodbye becomes goodbye, not a show of GOODBYE.ANS.
  EXPECT_EQ(ActionsOf(menus + "/MAIN.menu.json"), (Actions{{"F", "menu FILES"},
                                                           {"B", "show BULLETIN.ANS"},
                                                           {"C", "door CHAT"},
                                                           {"M", "menu MSGS"},
                                                           {"R", ""},
                                                           {"G", "goodbye"}}));
  // "Quit to main" becomes back, not menu MAIN, and "List files" is not sent to FILES, the screen
  // it stands on.
  EXPECT_EQ(ActionsOf(menus + "/FILES.menu.json"),
            (Actions{{"L", ""}, {"Q", "back"}, {"H", "goodbye"}}));
  EXPECT_EQ(ActionsOf(menus + "/MSGS.menu.json"), (Actions{{"R", ""}, {"W", ""}, {"X", "back"}}));
  // Art is shown, not made a menu; each proposal is listed with why.
  EXPECT_FALSE(std::filesystem::exists(menus + "/BULLETIN.menu.json"));
  EXPECT_FALSE(std::filesystem::exists(menus + "/GOODBYE.menu.json"));
  EXPECT_TRUE(Has(made.out, "BULLETIN.ANS: art to show, no menu here")) << made.out;
  EXPECT_TRUE(Has(made.out, "-> menu FILES (names the screen FILES.ANS)")) << made.out;
  EXPECT_TRUE(Has(made.out, "-> menu MSGS (names the title \"Message areas\" of MSGS.ANS)"))
      << made.out;
  // Column 5 is the one after "[R] "; row 6 is the art's row plus Return's place as fifth option.
  EXPECT_TRUE(Has(made.out, "\"Return\" at (5,6) (the first menu has nothing to go back to)"))
      << made.out;

  // The other --all forms follow, and every action leads somewhere.
  EXPECT_EQ(test::RunLightbar({"menu", "make", "--all", "--menus", menus}).status, 0);
  // The order counts: glm auto needs the .PBM files of menu make, and glm check the .GLM files
  // written here.
  EXPECT_EQ(test::RunLightbar({"glm", "auto", "--all", "--menus", menus}).status, 0);
  const auto checked = test::RunLightbar(
      {"glm", "check", "--all", "--menus", menus, "--doors", dir.file("doors.json")});
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
  for (const char* name : {"MAIN", "FILES", "MSGS"})
    EXPECT_TRUE(Has(checked.out, menus + "/" + std::string(name) + ".GLM: no mistakes found"))
        << checked.out;

  // A source that is there is kept without --force; the others are still written.
  dir.write("menus/FILES.menu.json", "{}");
  // With MAIN's source gone and FILES' still there, one run must both write the one and refuse the
  // other.
  std::filesystem::remove(menus + "/MAIN.menu.json");
  const auto again = test::RunLightbar({"menu", "new", "--all", "--menus", menus});
  EXPECT_EQ(again.status, 1);
  EXPECT_TRUE(Has(again.err, "FILES.menu.json: already there; give --force")) << again.err;
  EXPECT_EQ(dir.read("menus/FILES.menu.json"), "{}");
  EXPECT_TRUE(std::filesystem::exists(menus + "/MAIN.menu.json"));
  EXPECT_EQ(test::RunLightbar({"menu", "new", "--all", "--menus", menus, "--force"}).status, 0);
  EXPECT_EQ(ActionsOf(menus + "/FILES.menu.json").at("Q"), "back");
  // A broken source is named, the others made.
  dir.write("menus/FILES.menu.json", "{");
  // MAIN.PBM is there from the first menu make, so the "wrote" line, not the file, shows that this
  // run made it again.
  const auto make = test::RunLightbar({"menu", "make", "--all", "--menus", menus});
  EXPECT_EQ(make.status, 1);
  EXPECT_TRUE(Has(make.err, "skipped " + menus + "/FILES.menu.json")) << make.err;
  EXPECT_TRUE(Has(make.out, "wrote " + menus + "/MAIN.PBM")) << make.out;
}

TEST(MenuNewAll, BareLineFeedsBuildNothingUntilConverted) {
  test::TempDir dir;
  WriteTheme(dir, "menus");
  const std::string menus = dir.file("menus");
  dir.write("menus/FILES.ANS", "[L] List files\n[Q] Quit to main\n");
  // Unlike the bad screens of the next test, which are skipped, one screen with bare line feeds
  // stops the whole run.
  const auto refused = test::RunLightbar({"menu", "new", "--all", "--menus", menus});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(Has(refused.err, "run `lightbar menu crlf " + menus + "/FILES.ANS` first"))
      << refused.err;
  EXPECT_TRUE(Has(refused.err, "nothing written")) << refused.err;
  // The five screens of WriteTheme and nothing more: even GLOBAL.PBM, which the next test finds
  // after a run that goes ahead, is absent.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(menus), {}), 5) << "nothing written";

  EXPECT_EQ(test::RunLightbar({"menu", "crlf", menus + "/FILES.ANS"}).status, 0);
  const auto made = test::RunLightbar({"menu", "new", "--all", "--menus", menus});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(ActionsOf(menus + "/FILES.menu.json").at("Q"), "back");
}

// Bad input among many screens: each named in one line and skipped, the rest built, nothing
// half-written.
TEST(MenuNewAll, BadScreensAreNamedAndSkipped) {
  test::TempDir dir;
  const std::string menus = dir.file("menus");
  std::filesystem::create_directories(menus);
  // expected collects the whole directory: GLOBAL.PBM, 1000 screens with 1000 sources, six bad
  // files and DIR.ANS, 2008 names.
  std::set<std::string> expected = {"GLOBAL.PBM"};
  for (int i = 0; i < 1000; ++i) {
    const std::string name = "M" + std::to_string(i);
    dir.write("menus/" + name + ".ANS", MenuScreen({"[A] Alpha", "[B] Beta"}));
    expected.insert(name + ".ANS");
    expected.insert(name + ".menu.json");
  }
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"EMPTY.ANS", "empty"},
      {"BIG.ANS", "1048576 bytes, more than a screen has"},
      {"my menu.ANS", "no menu can be named so"},
      {"men\xC3\xBC.ANS", "no menu can be named so"},
      {"low.ans", "the host reads low.ANS, in this case"},
      {"A_NAME_OF_20_BYTES.ANS", "no menu can be named so"},
  };
  for (const auto& [file, why] : bad) {
    // BIG.ANS is 1 << 20 = 1048576 bytes, the number in its reason. Files with bad names get a
    // good menu inside, so that the name alone can be the cause.
    dir.write("menus/" + file, file == "EMPTY.ANS" ? ""
                               : file == "BIG.ANS" ? std::string(size_t{1} << 20, 'x')
                                                   : MenuScreen({"[A] Alpha", "[B] Beta"}));
    expected.insert(file);
  }
  std::filesystem::create_directory(menus + "/DIR.ANS");
  expected.insert("DIR.ANS");

  const auto made = test::RunLightbar({"menu", "new", "--all", "--menus", menus});
  EXPECT_EQ(made.status, 1);
  for (const auto& [file, why] : bad)
    EXPECT_TRUE(Has(made.err, "skipped " + menus + "/" + file + ": " + why)) << made.err;
  EXPECT_TRUE(Has(made.err, "skipped " + menus + "/DIR.ANS: not a regular file")) << made.err;
  size_t lines = 0;
  for (const char c : made.err) lines += c == '\n';
  // Six bad files and DIR.ANS: seven lines, with none for the screens that were built.
  EXPECT_EQ(lines, bad.size() + 1) << made.err;

  std::set<std::string> there;
  for (const auto& entry : std::filesystem::directory_iterator(menus))
    there.insert(entry.path().filename().string());
  // Comparing whole sets also catches a source made for a skipped screen or a temporary file left
  // over.
  EXPECT_EQ(there, expected);
  EXPECT_EQ(ActionsOf(menus + "/M999.menu.json"), (Actions{{"A", ""}, {"B", ""}}));
  EXPECT_EQ(test::RunLightbar({"menu", "make", "--all", "--menus", menus}).status, 0);
  EXPECT_TRUE(std::filesystem::exists(menus + "/M999.PBM"));
}

// The README's "Your first board": its commands, one by one, build a tree of menus from
// screens, with a door, art and goodbye, that every check passes.
TEST(FirstBoard, TheReadmeWalkthroughBuildsTheTree) {
  const std::vector<std::string> commands = test::ReadmeSteps("## Your first board");
  ASSERT_FALSE(commands.empty()) << "no walkthrough in README.md";
  EXPECT_LE(commands.size(), 15u);
  test::TempDir dir;
  WriteTheme(dir, "theme");
  size_t ran = 0;
  for (const std::string& command : commands) {
    if (test::IsInteractiveStep(command)) continue;
    // The README's home and build paths are mapped to the temporary directory and the built
    // sample, so the steps build the board in there. Later steps use what earlier ones made.
    const auto result = test::RunReadmeStep(
        command, dir.path(),
        {{"~/bbs", dir.path() + "/bbs"},
         {"~/theme", dir.file("theme")},
         {"$PWD/build/samples/chat-door", test::BuildPath("samples/chat-door")}});
    EXPECT_EQ(result.status, 0) << command << "\n" << result.out << result.err;
    ++ran;
  }
  // Keeps the test from passing when nearly all steps are skipped as interactive.
  EXPECT_GE(ran, 6u);
  const std::string menus = dir.path() + "/bbs/menus";
  const auto shown = test::RunLightbar(
      {"menu", "show", menus + "/MAIN.PBM", "--doors", dir.path() + "/bbs/doors.json"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  for (const char* action : {"-> menu FILES", "-> show BULLETIN.ANS", "-> door CHAT", "-> goodbye"})
    EXPECT_TRUE(Has(shown.out, action)) << shown.out;
  EXPECT_FALSE(Has(shown.out, "points nowhere")) << shown.out;
  // FILES offers L, Q and H in that order; two Downs and Enter give Q, the second, so the Downs
  // count from the first option as one.
  const auto call =
      test::RunLightbar({"call", "--menus", menus, "--menu", "FILES", "--keys", "Down Down Enter"});
  ASSERT_EQ(call.status, 0) << call.err;
  EXPECT_EQ(json::parse(call.out)["result"], "Q");
}

}  // namespace
