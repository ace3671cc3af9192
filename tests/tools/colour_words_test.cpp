/*
 * Follows colours from a JSON source through the make commands into the binary files and back out
 * through show --json. Menu files and highlight files store colours differently, so each has its
 * own table of input, stored byte and words shown. A further test sends all 256 byte values
 * through show and then make, and the last one checks the messages for words that are refused.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/menu_files.h"
#include "support/run_program.h"
#include "tools/round_trip.h"

namespace {

using nlohmann::json;

// Colours in words are PC attributes; numbers are bytes as the files store them.
TEST(ColourWords, MenuColoursInWordsAreAttributes) {
  // The stored byte is not the PC attribute. In these cases the high nibble is the background and
  // the low nibble the foreground, with 1 for red and 4 for blue, and a low nibble of 8 or more is
  // the dark shade. So yellow on blue is 0x43, where the PC attribute would be 0x1E, and a stored
  // 0x1E reads as cyan on red.
  struct Case {
    json given;
    uint8_t stored;
    std::string shown;  // what show --json gives back
  } cases[] = {
      {"yellow on blue", 0x43, "yellow on blue"},
      {"bright white on black", 0x07, "white on black"},
      {"white on black", 0x07, "white on black"},
      {"light grey on black", 0x0F, "light grey on black"},
      {"Light  Gray on BLACK", 0x0F, "light grey on black"},
      {"bright blue on red", 0x14, "light blue on red"},
      {"dark grey on light grey", 0x70, "dark grey on light grey"},
      {"0x1E", 0x1E, "cyan on red"},  // a number is the stored byte, as before
      {113, 0x71, "light red on light grey"},
      {"0x9E", 0x9E, "0x9E"},  // bit 7 has no word: kept as a number
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    json source = {{"promptColour", c.given}, {"items", json::array()}};
    dir.write("src.json", source.dump());
    const auto made =
        test::RunLightbar({"menu", "make", dir.file("src.json"), "-o", dir.file("X.PBM")});
    ASSERT_EQ(made.status, 0) << c.given << ": " << made.err;
    // Offset 204 holds the prompt colour; the cast keeps bytes from 0x80 up from turning negative
    // where char is signed.
    EXPECT_EQ(static_cast<uint8_t>(dir.read("X.PBM")[204]), c.stored) << c.given;
    const auto shown = test::RunLightbar({"menu", "show", "--json", dir.file("X.PBM")});
    // The words shown are the tool's own spelling, so they may differ from the input: "bright
    // white" comes back as "white".
    EXPECT_EQ(json::parse(shown.out)["promptColour"], c.shown) << c.given;
  }
}

TEST(ColourWords, HighlightColoursInWordsAreBackgrounds) {
  // Here the high nibble is a PC background, bright bit included: red is 4, giving 0x40, and
  // bright yellow is 14, giving 0xE0. A low nibble other than 0 has no word and is shown as a
  // number.
  struct Case {
    json given;
    uint8_t stored;
    std::string shown;
  } cases[] = {
      {"blue", 0x10, "blue"},   {"on red", 0x40, "red"}, {"bright yellow", 0xE0, "yellow"},
      {"black", 0x00, "black"}, {"0x1F", 0x1F, "0x1F"},  // a foreground nibble, which the editor
                                                         // never writes: a number
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    json source = {{"records",
                    {{{"hotkey", "F"},
                      {"colour", c.given},
                      {"col1", 1},
                      {"row1", 1},
                      {"col2", 2},
                      {"row2", 1}}}}};
    dir.write("src.json", source.dump());
    const auto made =
        test::RunLightbar({"glm", "make", dir.file("src.json"), "-o", dir.file("X.GLM")});
    ASSERT_EQ(made.status, 0) << c.given << ": " << made.err;
    // Byte 1 of a record is its colour.
    EXPECT_EQ(static_cast<uint8_t>(dir.read("X.GLM")[1]), c.stored) << c.given;
    const auto shown = test::RunLightbar({"glm", "show", "--json", dir.file("X.GLM")});
    EXPECT_EQ(json::parse(shown.out)["records"][0]["colour"], c.shown) << c.given;
  }
}

TEST(ColourWords, EveryColourByteSurvivesShowThenMake) {
  std::string glm;
  for (int colour = 0; colour < 256; ++colour)
    glm += test::HighlightFileBytes({{'A', static_cast<uint8_t>(colour), 1, 1, 1, 1, 0}});
  EXPECT_EQ(test::ShowThenMake("glm", glm, "all highlight colours"), glm);
  for (int colour = 0; colour < 256; ++colour) {
    test::MenuFile menu;
    menu.promptColour = static_cast<uint8_t>(colour);
    // The two colours run in opposite directions and are never equal, since they add up to 255;
    // swapped fields would change the bytes.
    menu.promptHighlightColour = static_cast<uint8_t>(255 - colour);
    const std::string bytes = test::MenuFileBytes(menu);
    ASSERT_EQ(test::ShowThenMake("menu", bytes, "menu colour " + std::to_string(colour)), bytes);
  }
}

TEST(ColourWords, WrongWordsAreNamed) {
  // Each message starts with the JSON path of the wrong value, down to the record's index, so that
  // an author can find it in a long source.
  struct Case {
    const char* tool;
    json source;
    std::string message;
  } cases[] = {
      {"menu",
       {{"promptColour", "purple on black"}, {"items", json::array()}},
       "promptColour: 'purple' is no colour"},
      {"menu",
       {{"promptColour", "yellow on light blue"}, {"items", json::array()}},
       "promptColour: a menu file's colour has no bright background ('light blue')"},
      {"menu",
       {{"promptHighlightColour", "yellow"}, {"items", json::array()}},
       "promptHighlightColour: 'yellow' is neither a number nor a colour in words"},
      {"glm",
       {{"records",
         {{{"hotkey", "F"},
           {"colour", "sky"},
           {"col1", 1},
           {"row1", 1},
           {"col2", 1},
           {"row2", 1}}}}},
       "records[0].colour: 'sky' is no colour"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    dir.write("src.json", c.source.dump());
    const auto made =
        test::RunLightbar({c.tool, "make", dir.file("src.json"), "-o", dir.file("X")});
    EXPECT_EQ(made.status, 1) << c.message;
    EXPECT_NE(made.err.find(c.message), std::string::npos) << made.err;
  }
}

}  // namespace
