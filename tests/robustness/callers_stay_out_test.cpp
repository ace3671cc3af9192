// A caller on the line (a connection speed above 0) never reaches edit mode and never makes the
// module write a file, whatever bytes it sends; and a menu name never leads out of the menu
// directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "robustness/robust_call.h"
#include "support/run_program.h"

namespace robustness {
namespace {

using nlohmann::json;

// Every entry of the directory with its size and time of last change.
std::map<std::string, std::pair<uintmax_t, std::filesystem::file_time_type>> Listing(
    const std::string& directory) {
  std::map<std::string, std::pair<uintmax_t, std::filesystem::file_time_type>> entries;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const uintmax_t size = entry.is_regular_file() ? entry.file_size() : 0;
    entries[entry.path().filename().string()] = {size, entry.last_write_time()};
  }
  return entries;
}

bool ReachedEditMode(const json& report) {
  for (const json& call : report["calls"])
    if (call[0] == "editmode") return true;
  return false;
}

json Call(const SmallMenu& menu, const std::string& keys, const std::string& speed) {
  const auto out = test::RunLightbar({"call", "--menus", menu.path(), "--menu", "MAIN", "--speed",
                                      speed, "--log-calls", "--keys", keys});
  EXPECT_EQ(out.status, 0) << keys << ": " << out.err;
  return out.status == 0 ? json::parse(out.out) : json::object({{"calls", json::array()}});
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text = "hex:";
  for (uint8_t b : bytes) text += {digits[b >> 4], digits[b & 15]};
  return text;
}

// The editor's keys in every form a terminal or a hand could send them.
TEST(CallersStayOut, RemoteCallerCannotEditWhateverItSends) {
  const char* const named[] = {"Up",   "Down",     "Left",      "Right", "Home", "End",   "PgUp",
                               "PgDn", "Ins",      "Del",       "F1",    "F2",   "F3",    "F4",
                               "F5",   "F6",       "F7",        "F8",    "F9",   "F10",   "AltF",
                               "AltG", "CtrlLeft", "CtrlRight", "Enter", "Esc",  "Space", "Tab"};
  std::vector<std::string> scripts = {
      "Down AltF Space Right Right Space F9 F10 Del PgDn Space Down Space Esc",
      "hex:1B66 Space Right Space Esc",                // ESC f: Alt-F as a terminal sends it
      "hex:1B46 hex:1B5B32307E hex:1B5B32317E",        // ESC F, F9 and F10 as ESC [ 20~, 21~
      "hex:0021 hex:0022 hex:0043 hex:0044 hex:0053",  // the BIOS forms: 0 and the scan code
      "hex:1B hex:66 Space hex:1B4F50 hex:E6 hex:C6",  // ESC then f apart; Meta-f with bit 7
      "Down hex:1B5B3F hex:1B5B hex:1B4F hex:7F hex:E0 hex:00 hex:FF Space",
  };
  for (const char* key : named) scripts.push_back(std::string("Down ") + key + " Space Space");
  std::mt19937 random(20260105);
  for (int i = 0; i < 24; ++i) {
    std::string script;
    const int tokens = 1 + static_cast<int>(random() % 8);
    for (int t = 0; t < tokens; ++t) {
      std::vector<uint8_t> bytes(1 + random() % 12);
      for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
      script += Hex(bytes) + " ";
    }
    scripts.push_back(script + "Down AltF Space Right Space Esc");
  }
  SmallMenu menu;
  const auto before = Listing(menu.dir.path());
  for (const std::string& keys : scripts) {
    const json report = Call(menu, keys, "2400");
    EXPECT_FALSE(ReachedEditMode(report)) << "keys " << keys;
    EXPECT_EQ(report["hooks"], 0) << "keys " << keys;
    EXPECT_TRUE(Listing(menu.dir.path()) == before) << "keys " << keys << ": a file changed";
  }
  // The same keys from the local console do edit: the checks above can see it.
  const json local = Call(menu, scripts[0], "0");
  EXPECT_TRUE(ReachedEditMode(local));
  EXPECT_NE(menu.read("MAIN.GLM"), SmallMenu::HighlightBytes());
}

TEST(CallersStayOut, MenuNameCannotLeaveTheMenuDirectory) {
  SmallMenu menu;
  std::filesystem::create_directory(menu.file("sub"));
  menu.write("sub/MAIN.PBM", SmallMenu::MenuBytes());
  const std::string inner = menu.path() + "sub/";
  const auto before = Listing(menu.dir.path());
  struct Case {
    const char* name;
    const char* menuName;
    const char* message;
  } cases[] = {
      {"parent", "../MAIN", "path separator"},
      {"sub folder", "sub/MAIN", "path separator"},
      {"dots", "..", "\"..\""},
      {"dots in the name", "MA..IN", "\"..\""},
      {"backslash", "sub\\MAIN", "path separator"},
      {"absolute", "/etc/passwd", "path separator"},
      {"empty", "", "empty"},
  };
  for (const char* command : {"call", "run", "serve"}) {
    for (const Case& c : cases) {
      std::vector<std::string> args = {
          "10", test::BuildPath("lightbar"), command, "--menus", inner, "--menu", c.menuName};
      if (std::string(command) == "serve") args.insert(args.end(), {"--port", "0"});
      const auto out = test::RunProgram("/usr/bin/timeout", args);
      const std::string name = std::string(command) + ", " + c.name;
      EXPECT_EQ(out.status, 2) << name;
      EXPECT_NE(out.err.find("--menu"), std::string::npos) << name << ": " << out.err;
      EXPECT_NE(out.err.find(c.message), std::string::npos) << name << ": " << out.err;
      EXPECT_EQ(out.out, "") << name;
    }
  }
  EXPECT_TRUE(Listing(menu.dir.path()) == before);
}

}  // namespace
}  // namespace robustness
