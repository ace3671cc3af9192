// Menu actions in the tools: `menu make` stores them where the module never reads, `menu show
// --json` gives them back, a bad one is refused naming its place, and `glm check` and `menu
// show` name an action that points nowhere.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <string>

#include "board/actions/menu_action.h"
#include "module/contract/records.h"
#include "support/run_program.h"

namespace {

using nlohmann::json;

// A menu directory with MAIN (options with actions), FILES, a screen, and a doors file.
class MenuActionsTool : public ::testing::Test {
 protected:
  // Both members are built before this body runs, in the order they are declared, so the files can
  // be written into dir from source here. Each test gets a fixture of its own and may change
  // either freely.
  MenuActionsTool() {
    dir.write("MAIN.menu.json", source.dump());
    dir.write("FILES.PBM", std::string(lightbar::MenuHeader::kSize, '\0'));
    dir.write("NEWS.ANS", "news\x1a");
    dir.write("MAIN.GLM", "");
    dir.write("door", "#!/bin/sh\n");
    chmod(dir.file("door").c_str(), 0755);
    // The path goes into the JSON as it is, so it must hold no quote or backslash. The program
    // must exist, as a doors file naming a missing one is refused.
    dir.write("doors.json", R"({"doors": {"CHAT": {"command": [")" + dir.file("door") + R"("]}}})");
  }
  void make() {
    const auto made =
        test::RunLightbar({"menu", "make", dir.file("MAIN.menu.json"), "-o", dir.file("MAIN.PBM")});
    ASSERT_EQ(made.status, 0) << made.err;
  }

  test::TempDir dir;
  // The tests pick items by position: 0, 2 and 3 get new actions, and 5 is the one without an
  // action.
  json source = json::parse(R"({
    "prompt": "", "promptColour": "light grey on black", "promptHighlightColour": "white on black",
    "items": [
      {"hotkey": "F", "text": "Files", "action": "menu FILES"},
      {"hotkey": "K", "text": "Back", "action": "back"},
      {"hotkey": "N", "text": "News", "action": "show NEWS.ANS"},
      {"hotkey": "C", "text": "Chat", "action": "door CHAT"},
      {"hotkey": "G", "text": "Goodbye", "action": "goodbye"},
      {"hotkey": "P", "text": "Plain"}]})");
};

TEST_F(MenuActionsTool, MakeStoresThemWhereTheModuleNeverReadsAndShowGivesThemBack) {
  make();
  const std::string bytes = dir.read("MAIN.PBM");
  ASSERT_EQ(bytes.size(), lightbar::MenuHeader::kSize + 6 * lightbar::MenuItem::kSize);
  // Both numbers count from 0, the offset from the start of the item. The cast keeps a byte of
  // 0x80 or more from comparing as negative.
  const auto itemByte = [&](size_t item, size_t offset) {
    return static_cast<uint8_t>(
        bytes[lightbar::MenuHeader::kSize + item * lightbar::MenuItem::kSize + offset]);
  };
  EXPECT_EQ(itemByte(0, board::kActionKind), 1);  // menu
  EXPECT_EQ(itemByte(0, board::kActionTarget), 'F');
  EXPECT_EQ(itemByte(3, board::kActionKind), 4);  // door
  EXPECT_EQ(itemByte(5, board::kActionKind), 0);  // none
  const auto shown = test::RunLightbar({"menu", "show", "--json", dir.file("MAIN.PBM")});
  ASSERT_EQ(shown.status, 0) << shown.err;
  const json back = json::parse(shown.out);
  for (size_t i = 0; i < source["items"].size(); ++i) {
    EXPECT_EQ(back["items"][i].value("action", ""), source["items"][i].value("action", ""))
        << "item " << i;
    // show must account for the stored bytes as the action alone and not give them a second time
    // under otherBytes.
    EXPECT_FALSE(back["items"][i].contains("otherBytes")) << "item " << i;
  }
  // And made again from what show printed: the same bytes.
  dir.write("again.json", shown.out);
  ASSERT_EQ(test::RunLightbar({"menu", "make", dir.file("again.json"), "-o", dir.file("AGAIN.PBM")})
                .status,
            0);
  EXPECT_EQ(dir.read("AGAIN.PBM"), bytes);
}

// Each bad action goes into item 0, so the place named is items[0].action. The name in the third
// case has 17 letters, one over the limit, and there the test looks for the reason instead of the
// place. The last try gives a number where a string belongs and checks the status alone.
TEST_F(MenuActionsTool, MakeRefusesABadActionNamingItsPlace) {
  struct Case {
    const char* action;
    const char* error;
  } cases[] = {
      {"run FILES", "items[0].action"},
      {"menu ../x", "items[0].action"},
      {"door ABCDEFGHIJKLMNOPQ", "longer than 16 bytes"},
  };
  for (const Case& c : cases) {
    source["items"][0]["action"] = c.action;
    dir.write("bad.json", source.dump());
    const auto made =
        test::RunLightbar({"menu", "make", dir.file("bad.json"), "-o", dir.file("BAD.PBM")});
    EXPECT_NE(made.status, 0) << "case " << c.action;
    EXPECT_NE(made.err.find(c.error), std::string::npos) << "case " << c.action << ": " << made.err;
  }
  source["items"][0]["action"] = 7;
  dir.write("bad.json", source.dump());
  EXPECT_NE(
      test::RunLightbar({"menu", "make", dir.file("bad.json"), "-o", dir.file("BAD.PBM")}).status,
      0);
}

TEST_F(MenuActionsTool, CheckAndShowNameAnActionThatPointsNowhere) {
  source["items"][0]["action"] = "menu MISSING";
  source["items"][2]["action"] = "show OLD.ANS";
  source["items"][3]["action"] = "door HIDDEN";
  // The constructor wrote the source before these changes, so it is written again for make() to
  // build from.
  dir.write("MAIN.menu.json", source.dump());
  make();
  const std::vector<std::string> check = {
      "glm", "check", dir.file("MAIN.GLM"), "--menus", dir.path(), "--menu", "MAIN"};
  auto withDoors = check;
  withDoors.insert(withDoors.end(), {"--doors", dir.file("doors.json")});
  const auto checked = test::RunLightbar(withDoors);
  // glm check exits with 1 for dangling actions, while menu show below only remarks on them and
  // exits with 0.
  EXPECT_EQ(checked.status, 1) << checked.out << checked.err;
  // Messages count items from 1: items[0] is #1 and items[2] is #3.
  for (const char* named :
       {"MAIN.PBM item #1, hotkey 'F' (0x46): the action \"menu MISSING\" points nowhere",
        "MAIN.PBM item #3, hotkey 'N' (0x4E): the action \"show OLD.ANS\" points nowhere",
        "the action \"door HIDDEN\" points nowhere: the doors file names no door HIDDEN"})
    EXPECT_NE(checked.out.find(named), std::string::npos) << named << "\n" << checked.out;
  // Without the doors file, a door is not judged, and the check says so.
  const auto unchecked = test::RunLightbar(check);
  EXPECT_EQ(unchecked.out.find("door HIDDEN\" points nowhere"), std::string::npos);
  EXPECT_NE(unchecked.out.find("note: door actions are checked against the doors file"),
            std::string::npos)
      << unchecked.out;

  const auto shown =
      test::RunLightbar({"menu", "show", dir.file("MAIN.PBM"), "--doors", dir.file("doors.json")});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.out.find("-> menu MISSING  (points nowhere: there is neither MISSING.PBM nor "
                           "MISSING.ANS in"),
            std::string::npos)
      << shown.out;
  EXPECT_NE(shown.out.find("-> door HIDDEN  (points nowhere"), std::string::npos) << shown.out;
  // The line end right after the word shows that no remark follows an action that needs no target.
  EXPECT_NE(shown.out.find("-> goodbye\n"), std::string::npos) << shown.out;
}

// The doors file is well formed, but its program does not exist. glm check then exits with 1 and
// says so on standard error, not among its findings on standard output.
TEST_F(MenuActionsTool, TheDoorsFileIsCheckedAsServeChecksIt) {
  dir.write("bad.json", R"({"doors": {"LORD": {"command": ["/no/such/lord"]}}})");
  make();
  const auto checked =
      test::RunLightbar({"glm", "check", dir.file("MAIN.GLM"), "--menus", dir.path(), "--menu",
                         "MAIN", "--doors", dir.file("bad.json")});
  EXPECT_EQ(checked.status, 1);
  EXPECT_NE(checked.err.find("door LORD: the program /no/such/lord is missing"), std::string::npos)
      << checked.err;
}

}  // namespace
