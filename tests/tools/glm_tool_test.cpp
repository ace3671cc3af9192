/*
 * Runs the lightbar program's glm make and glm show on files in temporary directories and compares
 * what they write and print with expected bytes, JSON and words. Binary input and expected output
 * are built byte by byte, so the layout is stated apart from the program: hotkey, colour, col1,
 * row1, col2, row2, relative, then zeros up to 128 bytes. The round trips go both ways: from bytes
 * through JSON back to bytes, and from the sample sources through a binary file back to the same
 * JSON.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "support/menu_files.h"
#include "support/run_program.h"
#include "tools/round_trip.h"

namespace {

using nlohmann::json;

// A record of 128 bytes with its first bytes given.
std::string Record(std::initializer_list<uint8_t> head) {
  std::string bytes(128, '\0');
  size_t i = 0;
  for (const uint8_t b : head) bytes[i++] = static_cast<char>(b);
  return bytes;
}

json ShowJson(const std::string& path) {
  const auto shown = test::RunLightbar({"glm", "show", "--json", path});
  // EXPECT, since gtest's ASSERT macros need a function that returns void. After a failed run the
  // parse below still happens and throws if the output is no JSON.
  EXPECT_EQ(shown.status, 0) << shown.err;
  return json::parse(shown.out);
}

TEST(GlmTool, MakeWritesTheRecordLayout) {
  test::TempDir dir;
  dir.write("src.json", R"({"records": [
    {"hotkey": "F", "colour": "0x1F", "relative": true, "col1": -2, "row1": 0, "col2": 12, "row2": 1},
    {"hotkey": 225, "colour": 64, "relative": false, "col1": 3, "row1": 4, "col2": 5, "row2": 6}]})");
  const auto made =
      test::RunLightbar({"glm", "make", dir.file("src.json"), "-o", dir.file("X.GLM")});
  ASSERT_EQ(made.status, 0) << made.err;
  // A negative column is stored as a signed byte: -2 becomes 0xFE. The hotkey 225 is 0xE1, the
  // colour 64 is 0x40.
  const std::string expected =
      Record({'F', 0x1F, 0xFE, 0, 12, 1, 1}) + Record({0xE1, 0x40, 3, 4, 5, 6, 0});
  EXPECT_EQ(dir.read("X.GLM"), expected);
}

// Files as the editor or a hand may leave them: show --json and make give each back byte for byte.
TEST(GlmTool, ShowJsonThenMakeGivesTheFileBack) {
  std::string reserved = Record({'A', 0x10, 1, 1, 5, 1, 0});
  reserved[90] = '\x7f';
  reserved[127] = '\x01';
  // Two records and 44 bytes make the 300: the tail is too short for a record but must come back
  // too. The last case is such a tail with no record before it.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"300 bytes", Record({'A', 0x10, 2, 3, 9, 3, 0}) + Record({'B', 0x20, 0xFE, 0, 7, 0, 1}) +
                        std::string(44, '\x5a')},
      {"free record with coordinates", Record({0, 0x30, 4, 5, 6, 7, 1})},
      {"high hotkeys",
       Record({0x80, 0x10, 1, 1, 2, 2, 0}) + Record({0xFF, 0xF0, 0x80, 0x7F, 0, 0, 0})},
      {"relative byte other than 1", Record({'C', 0x10, 1, 1, 1, 1, 5})},
      {"reserved bytes set", reserved},
      {"partial record only", std::string(5, '\x01')},
  };
  for (const Case& c : cases)
    EXPECT_EQ(test::ShowThenMake("glm", c.bytes, c.name), c.bytes) << "case " << c.name;
}

TEST(GlmTool, ShowJsonReadsTheFields) {
  test::TempDir dir;
  // 0x81 as a signed byte is 129 - 256 = -127, the row2 expected below.
  dir.write("IN.GLM", Record({'B', 0x20, 0xFE, 0, 7, 0x81, 1}) + Record({0, 0x30, 4, 5, 6, 7, 1}) +
                          Record({0xE1, 0x10, 1, 1, 2, 2, 0}) + std::string(44, '\x5a'));
  const json shown = ShowJson(dir.file("IN.GLM"));
  ASSERT_EQ(shown["records"].size(), 3u);
  const json& first = shown["records"][0];
  EXPECT_EQ(first["hotkey"], "B");
  EXPECT_EQ(first["colour"], "green");
  EXPECT_EQ(first["relative"], true);
  EXPECT_EQ(first["col1"], -2);
  EXPECT_EQ(first["row2"], -127);
  // A printable hotkey comes as a string, but 0 and 225 come as numbers.
  EXPECT_EQ(shown["records"][1]["hotkey"], 0);
  EXPECT_EQ(shown["records"][1]["col2"], 6);
  EXPECT_EQ(shown["records"][2]["hotkey"], 225);
  EXPECT_EQ(shown["records"][2]["relative"], false);
  std::string trailing;
  for (int i = 0; i < 44; ++i) trailing += "5a";
  EXPECT_EQ(shown["trailing"], trailing);
  EXPECT_FALSE(first.contains("otherBytes"));
}

TEST(GlmTool, ShowListsRecordsInWords) {
  test::TempDir dir;
  // Hotkey 0 marks a record as free, though its colour and corners are still listed. Two records
  // end at byte 256, where the trailing 44 begin.
  dir.write("IN.GLM", Record({'F', 0x10, 2, 3, 20, 3, 0}) + Record({0, 0x40, 0xFE, 0, 7, 0, 1}) +
                          std::string(44, '\0'));
  const auto shown = test::RunLightbar({"glm", "show", dir.file("IN.GLM")});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.out.find("2 records, 300 bytes"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("hotkey 'F' (0x46)"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("colour 0x10 blue"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("ABS  (2,3)-(20,3)"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("free"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("colour 0x40 red"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("REL  (-2,0)-(7,0)"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("trailing 44 bytes at byte 256"), std::string::npos) << shown.out;
}

TEST(GlmTool, SamplesRoundTrip) {
  for (const char* menu : {"MAIN", "FILES"}) {
    const std::string source = test::SourcePath(std::string("samples/") + menu + ".glm.json");
    test::TempDir dir;
    const auto made = test::RunLightbar({"glm", "make", source, "-o", dir.file("X.GLM")});
    ASSERT_EQ(made.status, 0) << menu << ": " << made.err;
    std::ifstream in(source);
    // Compared as parsed JSON, so spacing and key order do not matter, but spelling does: a colour
    // written as a number where show prints a name would fail.
    EXPECT_EQ(ShowJson(dir.file("X.GLM")), json::parse(in)) << menu;
    dir.write("again.json", test::RunLightbar({"glm", "show", "--json", dir.file("X.GLM")}).out);
    ASSERT_EQ(
        test::RunLightbar({"glm", "make", dir.file("again.json"), "-o", dir.file("Y.GLM")}).status,
        0);
    EXPECT_EQ(dir.read("Y.GLM"), dir.read("X.GLM")) << menu;
  }
}

}  // namespace
