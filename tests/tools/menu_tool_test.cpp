/*
 * Checks menu make and menu show of the lightbar program against menu files whose bytes are set at
 * fixed offsets: a header, then items of equal size, each with an access block that holds its
 * limits. One test builds the whole expected file by hand and compares it with what make writes;
 * others change single bytes of a small valid menu and look at the words or JSON that show prints.
 * The round trips feed show's JSON to make again and expect the same bytes, and the samples must
 * also equal the menu files in the build directory.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "support/menu_files.h"
#include "support/run_program.h"
#include "tools/round_trip.h"

namespace {

using nlohmann::json;

constexpr size_t kHeader = 315;
constexpr size_t kItem = 514;
// Item 1 of a file, the second, has its block at 315 + 514 + 344 = 1173.
constexpr size_t kAccess = 344;  // in an item

// Low byte first: 500 is 0x01F4 and goes in as F4 01. Both bytes must lie within the string, which
// is not made longer.
void Put16(std::string& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}
void Put32(std::string& bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Item i's access block starts here in the file.
size_t AccessAt(size_t item) {
  return kHeader + item * kItem + kAccess;
}

test::MenuFile TwoOptions() {
  test::MenuFile menu;
  menu.prompt = "Pick ^one^: ";
  menu.options = {{"Files", 'F'}, {"Mail", 'M'}};
  return menu;
}

TEST(MenuTool, MakeWritesTheFieldsTheModuleReads) {
  test::TempDir dir;
  dir.write("src.json", R"({
    "prompt": "Go ─ ", "promptColour": "0x1E", "promptHighlightColour": 113,
    "items": [{"hotkey": "F", "text": "Files"},
              {"hotkey": 225, "text": "Mail", "access": {"minLevel": 10, "maxLevel": 500,
               "requiredFlags": "0x5", "forbiddenFlags": "0x80000000", "minAge": 18, "maxAge": 99,
               "sex": 2, "minValueA": 3, "minValueB": 4, "minSpeed": 2400, "maxSpeed": 9600,
               "timeFrame": {"mon": "..........######################################"},
               "barredNodes": [1, 9, 800]}}]})");
  const auto made =
      test::RunLightbar({"menu", "make", dir.file("src.json"), "-o", dir.file("X.PBM")});
  ASSERT_EQ(made.status, 0) << made.err;

  // Starts as zeros, so each byte that make should set has to be named below and the others must
  // stay 0.
  std::string expected(kHeader + 2 * kItem, '\0');
  // The line glyph takes three bytes in the UTF-8 source but one, 0xC4, in the file: five
  // characters, five bytes.
  expected.replace(4, 5, "Go \xC4 ");
  expected[204] = '\x1E';
  expected[205] = '\x71';
  // The time frame is 42 bytes: seven days of six bytes, one bit for each half hour. It is all
  // ones by default, and in item 1 only Monday is changed later.
  for (size_t i = 0; i < 2; ++i)
    expected.replace(AccessAt(i) + 19, 42, std::string(42, '\xFF'));  // open all week
  expected.replace(kHeader + 4, 5, "Files");
  expected[kHeader + 325] = 'F';
  const size_t item = kHeader + kItem;
  expected.replace(item + 4, 4, "Mail");
  expected[item + 325] = '\xE1';
  const size_t a = AccessAt(1);
  Put16(expected, a + 0, 10);
  Put16(expected, a + 2, 500);
  Put32(expected, a + 4, 0x5);
  Put32(expected, a + 8, 0x80000000);
  expected[a + 12] = 18;
  expected[a + 13] = 99;
  expected[a + 14] = 2;
  // Three single bytes come before this value, so it starts at an odd offset: the fields follow
  // each other without padding.
  Put16(expected, a + 15, 3);
  Put16(expected, a + 17, 4);
  expected[a + 19] = 0x00;                     // Monday 00:00 to 03:59 closed
  expected[a + 20] = static_cast<char>(0xFC);  // 04:00 and 04:30 closed, 05:00 on open
  Put32(expected, a + 62, 2400);
  Put32(expected, a + 66, 9600);
  // Node n has bit (n - 1) % 8 of byte 70 + (n - 1) / 8. For node 800 that is bit 7 of byte 169.
  expected[a + 70] = 0x01;                      // node 1
  expected[a + 71] = 0x01;                      // node 9
  expected[a + 169] = static_cast<char>(0x80);  // node 800
  EXPECT_EQ(dir.read("X.PBM"), expected);
}

// Menu files as a host may leave them: show --json and make give each back byte for byte.
TEST(MenuTool, ShowJsonThenMakeGivesTheFileBack) {
  const std::string plain = test::MenuFileBytes(TwoOptions());
  std::string hostBytes = plain;
  hostBytes[0] = '\x42';                 // a header field the module does not read
  hostBytes[kHeader + 330] = '\x07';     // an item field the module does not read
  hostBytes[AccessAt(0) + 61] = '\x09';  // the byte between time frame and speeds
  hostBytes[kHeader + 4 + 10] = 'x';     // left in the text field after its end
  std::string closed = plain;
  // A week with no open half hour must not be dropped as if it were no limit, since make fills in
  // an open week when no time frame is given.
  closed.replace(AccessAt(1) + 19, 42, std::string(42, '\0'));
  std::string cp437 = plain;
  cp437.replace(kHeader + 4, 6, "\xC4\xDB\xB0\x80\xFF\x01");
  cp437[kHeader + 325] = '\xE1';
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"header only", plain.substr(0, kHeader)},
      {"partial item", plain + std::string(100, '\x33')},
      {"bytes the module does not read", hostBytes},
      {"closed time frame", closed},
      {"cp437 text and a high hotkey", cp437},
  };
  for (const Case& c : cases)
    EXPECT_EQ(test::ShowThenMake("menu", c.bytes, c.name), c.bytes) << "case " << c.name;
}

TEST(MenuTool, ShowJsonGivesTextsAsCp437AndOnlyTheLimits) {
  std::string bytes = test::MenuFileBytes(TwoOptions());
  // The literal is in two parts because Ab directly after the xDB escape would be read as more hex
  // digits of it. The length 6 keeps the zero at the end, which a plain C string would lose.
  bytes.replace(kHeader + 4, 6,
                std::string("\xC4\xDB"
                            "Ab\x01\0",
                            6));
  Put16(bytes, AccessAt(1), 20);
  test::TempDir dir;
  dir.write("IN.PBM", bytes);
  const auto shown = test::RunLightbar({"menu", "show", "--json", dir.file("IN.PBM")});
  ASSERT_EQ(shown.status, 0) << shown.err;
  const json menu = json::parse(shown.out);
  EXPECT_EQ(menu["prompt"], "Pick ^one^: ");
  EXPECT_EQ(menu["promptColour"], "white on black");
  EXPECT_EQ(menu["items"][0]["text"], "─█Ab\x01");
  EXPECT_FALSE(menu["items"][0].contains("access"));
  EXPECT_EQ(menu["items"][1]["access"], json({{"minLevel", 20}}));
}

TEST(MenuTool, ShowGivesAccessInWords) {
  const size_t a = AccessAt(0);
  struct Case {
    const char* name;
    std::function<void(std::string&)> poke;
    std::string words;
  } cases[] = {
      {"open", [](std::string&) {}, "anyone, any time"},
      {"levels",
       [&](std::string& b) {
         Put16(b, a, 10);
         Put16(b, a + 2, 50);
       },
       "level 10 to 50"},
      {"maximum level", [&](std::string& b) { Put16(b, a + 2, 50); }, "level at most 50"},
      {"flags",
       [&](std::string& b) {
         Put32(b, a + 4, 0x5);
         Put32(b, a + 8, 0x2);
       },
       "flags 0x5 required; flags 0x2 forbidden"},
      {"age and sex",
       [&](std::string& b) {
         b[a + 12] = 18;
         b[a + 14] = 1;
       },
       "age 18 or more; sex 1 only"},
      {"values",
       [&](std::string& b) {
         Put16(b, a + 15, 3);
         Put16(b, a + 17, 4);
       },
       "value A at least 3; value B at least 4"},
      {"never", [&](std::string& b) { b.replace(a + 19, 42, std::string(42, '\0')); },
       "never (no half hour of the week is open)"},
      {"office hours",
       [&](std::string& b) {
         // The week starts out open, so it is closed first. Half hours 16 to 35 run from 08:00 up
         // to 18:00: on Monday they set bytes 21 and 22 of the block to 0xFF and byte 23 to 0x0F.
         b.replace(a + 19, 42, std::string(42, '\0'));
         for (size_t day = 0; day < 5; ++day)
           for (size_t h = 16; h < 36; ++h)
             b[a + 19 + day * 6 + h / 8] |= static_cast<char>(1 << (h % 8));
       },
       "Mon-Fri 08:00-18:00 only"},
      {"speeds",
       [&](std::string& b) {
         Put32(b, a + 62, 2400);
         Put32(b, a + 66, 9600);
       },
       "speed 2400 or more (or at the console); speed at most 9600"},
      {"nodes",
       [&](std::string& b) {
         // 0x0E has bits 1 to 3 set, which are nodes 2 to 4 and come out as one range.
         b[a + 70] = 0x0E;
         b[a + 71] = 0x01;
       },
       "not on nodes 2-4, 9"},
  };
  for (const Case& c : cases) {
    std::string bytes = test::MenuFileBytes(TwoOptions());
    c.poke(bytes);
    test::TempDir dir;
    dir.write("IN.PBM", bytes);
    const auto shown = test::RunLightbar({"menu", "show", dir.file("IN.PBM")});
    ASSERT_EQ(shown.status, 0) << "case " << c.name << ": " << shown.err;
    // The line end is part of what is looked for, so a limit too many in the words fails as well.
    EXPECT_NE(shown.out.find("#1  'F' (0x46)  \"Files\"  " + c.words + "\n"), std::string::npos)
        << "case " << c.name << "\n"
        << shown.out;
  }
}

// In these cases the stored colour and the attribute differ in two ways: in each half bits 0 and 2
// change places, and then bit 3 of the low half is flipped. For 0x1E the low half 1110 becomes
// 1011 and then 0011, the high half 1 becomes 4, and the result is 0x43.
TEST(MenuTool, ShowGivesThePromptColoursAsAttributes) {
  struct Case {
    uint8_t stored;
    const char* shown;
  } cases[] = {
      {0x07, "stored 0x07 -> attribute 0x0F (white on black)"},
      {0x0F, "stored 0x0F -> attribute 0x07 (light grey on black)"},
      {0x1E, "stored 0x1E -> attribute 0x43 (cyan on red)"},
      {0x71, "stored 0x71 -> attribute 0x7C (light red on light grey)"},
      {0x00, "stored 0x00 -> attribute 0x08 (dark grey on black)"},
  };
  for (const Case& c : cases) {
    test::MenuFile menu = TwoOptions();
    menu.promptColour = c.stored;
    test::TempDir dir;
    dir.write("IN.PBM", test::MenuFileBytes(menu));
    const auto shown = test::RunLightbar({"menu", "show", dir.file("IN.PBM")});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find(std::string("colour           ") + c.shown), std::string::npos)
        << "case " << int(c.stored) << "\n"
        << shown.out;
  }
}

TEST(MenuTool, SamplesRoundTrip) {
  for (const char* menu : {"MAIN", "GLOBAL", "FILES"}) {
    const std::string source = test::SourcePath(std::string("samples/") + menu + ".menu.json");
    test::TempDir dir;
    const auto made = test::RunLightbar({"menu", "make", source, "-o", dir.file("X.PBM")});
    ASSERT_EQ(made.status, 0) << menu << ": " << made.err;
    const auto shown = test::RunLightbar({"menu", "show", "--json", dir.file("X.PBM")});
    ASSERT_EQ(shown.status, 0) << shown.err;
    std::ifstream in(source);
    EXPECT_EQ(json::parse(shown.out), json::parse(in)) << menu;
    dir.write("again.json", shown.out);
    ASSERT_EQ(
        test::RunLightbar({"menu", "make", dir.file("again.json"), "-o", dir.file("Y.PBM")}).status,
        0);
    EXPECT_EQ(dir.read("Y.PBM"), dir.read("X.PBM")) << menu;
    // The built samples must exist before this test runs; a missing one reads as an empty string
    // and fails here.
    EXPECT_EQ(dir.read("X.PBM"),
              ReadFile(test::BuildPath(std::string("samples/menus/") + menu + ".PBM")))
        << menu << ": the built sample differs from its source";
  }
}

}  // namespace
