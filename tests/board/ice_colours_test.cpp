// Screens whose SAUCE record asks for iCE colours: the switch that makes a CP437 terminal show
// the blink bit as a bright background, sent once, and never the record's own bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "board/menu_files/menu_screen.h"
#include "board/menu_files/sauce_record.h"
#include "host_console/terminal.h"
#include "support/run_program.h"

namespace {

using console_test::RecordingLine;

// An end mark and a SAUCE record of a character screen (data type 1, ANSI) with these flags.
std::string Sauce(uint8_t flags, uint8_t dataType = 1) {
  std::string record = "SAUCE00" + std::string(128 - 7, '\0');
  record[94] = static_cast<char>(dataType);
  record[95] = 1;
  record[96] = 80;  // columns
  record[98] = 25;  // rows
  record[105] = static_cast<char>(flags);
  return "\x1A" + record;
}

std::vector<uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

TEST(SauceRecord, ReadsTheFieldsAndTheIceFlag) {
  struct Case {
    const char* name;
    std::string file;
    bool present;
    bool ice;
  } cases[] = {
      {"iCE colours", "art" + Sauce(0x01), true, true},
      {"iCE with other flags", "art" + Sauce(0x13), true, true},
      {"blinking", "art" + Sauce(0x12), true, false},
      {"binary text with iCE", "art" + Sauce(0x01, 5), true, true},
      {"not a character screen", "art" + Sauce(0x01, 2), true, false},
      {"no record", "art\x1A", false, false},
      {"too short for one", "SAUCE00", false, false},
      {"a record not at the end", "art" + Sauce(0x01) + "x", false, false},
  };
  for (const Case& c : cases) {
    const auto record = board::ReadSauceRecord(Bytes(c.file));
    ASSERT_EQ(record.has_value(), c.present) << "case " << c.name;
    if (!record) continue;
    EXPECT_EQ(record->iceColours(), c.ice) << "case " << c.name;
    EXPECT_EQ(record->widthChars, 80) << "case " << c.name;
    EXPECT_EQ(record->heightRows, 25) << "case " << c.name;
  }
}

class NoCaller : public board::InputDriver {
 public:
  bool awaitInput(board::Board&) override { return false; }
  bool idle(board::Board&) override { return false; }
};

// What the caller's line gets while the host shows the menu NAME of `dir`.
std::string ShownBytes(const test::TempDir& dir, const std::string& name) {
  board::BoardSettings settings;
  settings.menuDirectory = dir.path() + "/";
  settings.menuName = name;
  board::VirtualClock clock(0);
  RecordingLine line;
  NoCaller caller;
  board::Board host(settings, clock, line, caller);
  board::ShowMenuScreen(host);
  // The local screen keeps the blink bit, which it shows as a bright background.
  EXPECT_EQ(host.machine().screen.attribute(1, 1), 0xC7) << "menu " << name;
  return line.take();
}

TEST(IceColours, TheSwitchGoesBeforeAScreenThatAsksForIt) {
  test::TempDir dir;
  const std::string art = "\x1b[5;41mX\x1b[0m";
  dir.write("ICE.ANS", art + Sauce(0x01));
  dir.write("BLINK.ANS", art + Sauce(0x00));
  dir.write("PLAIN.ANS", art);
  struct Case {
    const char* menu;
    bool switched;
  } cases[] = {{"ICE", true}, {"BLINK", false}, {"PLAIN", false}};
  for (const Case& c : cases) {
    const std::string sent = ShownBytes(dir, c.menu);
    const size_t at = sent.find("\x1b[?33h");
    EXPECT_EQ(at != std::string::npos, c.switched) << "case " << c.menu << ": " << sent;
    if (at != std::string::npos) {
      EXPECT_LT(at, sent.find('X')) << "case " << c.menu;
      EXPECT_EQ(sent.find("\x1b[?33h", at + 1), std::string::npos) << "case " << c.menu;
    }
    EXPECT_EQ(sent.find("SAUCE"), std::string::npos) << "case " << c.menu;
    EXPECT_EQ(sent.find('\x1A'), std::string::npos) << "case " << c.menu;
  }
}

TEST(IceColours, TheSwitchIsSentOnlyWhenItChanges) {
  pc::Memory memory;
  pc::TextScreen screen{memory};
  screen.setMode(80, 25);
  RecordingLine line;
  board::Console console(screen, line);
  console.setIceColours(false);
  EXPECT_EQ(line.take(), "");
  console.setIceColours(true);
  EXPECT_EQ(line.take(), "\x1b[?33h");
  console.setIceColours(true);
  EXPECT_EQ(line.take(), "");
  console.setIceColours(false);
  EXPECT_EQ(line.take(), "\x1b[?33l");
}

}  // namespace
