#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/menu_files.h"
#include "support/run_program.h"
#include "tools/png_file.h"

namespace {

uint32_t Get32(const std::string& bytes, size_t at) {
  return static_cast<uint32_t>(
      static_cast<uint8_t>(bytes[at]) << 24 | static_cast<uint8_t>(bytes[at + 1]) << 16 |
      static_cast<uint8_t>(bytes[at + 2]) << 8 | static_cast<uint8_t>(bytes[at + 3]));
}

// An APNG read chunk by chunk: the frame count of acTL, and each frame's pixels (filter 0 rows,
// as the writer gives them), with the order of the chunks and their sequence numbers checked.
struct Animation {
  uint32_t width = 0, height = 0, frameCount = 0, plays = 99;
  std::vector<std::string> frames;  // RGB rows with their filter bytes
  std::vector<uint32_t> delaysMs;
};

Animation ReadApng(const std::string& bytes) {
  Animation out;
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
  uint32_t sequence = 0;
  std::string pending;
  const auto finishFrame = [&] {
    if (pending.empty()) return;
    std::string raw((out.width * 3 + 1) * out.height, '\0');
    uLongf size = static_cast<uLongf>(raw.size());
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &size,
                         reinterpret_cast<const Bytef*>(pending.data()),
                         static_cast<uLong>(pending.size())),
              Z_OK);
    EXPECT_EQ(size, raw.size());
    out.frames.push_back(raw);
    pending.clear();
  };
  for (size_t at = 8; at + 12 <= bytes.size();) {
    const uint32_t length = Get32(bytes, at);
    const std::string type = bytes.substr(at + 4, 4);
    const std::string data = bytes.substr(at + 8, length);
    const uLong crc = crc32(crc32(0L, Z_NULL, 0),
                            reinterpret_cast<const Bytef*>(bytes.data() + at + 4), length + 4);
    EXPECT_EQ(Get32(bytes, at + 8 + length), static_cast<uint32_t>(crc)) << type;
    if (type == "IHDR") {
      out.width = Get32(data, 0);
      out.height = Get32(data, 4);
    } else if (type == "acTL") {
      out.frameCount = Get32(data, 0);
      out.plays = Get32(data, 4);
    } else if (type == "fcTL") {
      finishFrame();
      EXPECT_EQ(Get32(data, 0), sequence++);
      const auto num = static_cast<uint32_t>(static_cast<uint8_t>(data[20]) << 8 |
                                             static_cast<uint8_t>(data[21]));
      const auto den = static_cast<uint32_t>(static_cast<uint8_t>(data[22]) << 8 |
                                             static_cast<uint8_t>(data[23]));
      out.delaysMs.push_back(num * 1000 / den);
    } else if (type == "IDAT") {
      EXPECT_EQ(out.frames.size(), 0u) << "IDAT after the first frame";
      pending += data;
    } else if (type == "fdAT") {
      EXPECT_EQ(Get32(data, 0), sequence++);
      pending += data.substr(4);
    } else if (type == "IEND") {
      finishFrame();
    }
    at += 12 + length;
  }
  return out;
}

// The cells (8x16 pixels each) where two frames differ, as (col, row) from 1.
std::vector<std::pair<int, int>> ChangedCells(const Animation& a, size_t one, size_t two) {
  std::map<std::pair<int, int>, bool> cells;
  const size_t stride = a.width * 3 + 1;
  for (size_t i = 0; i < a.frames[one].size(); ++i)
    if (i % stride != 0 && a.frames[one][i] != a.frames[two][i]) {
      const size_t x = (i % stride - 1) / 3, y = i / stride;
      cells[{static_cast<int>(x / 8) + 1, static_cast<int>(y / 16) + 1}] = true;
    }
  std::vector<std::pair<int, int>> out;
  for (const auto& [cell, changed] : cells) out.push_back(cell);
  return out;
}

// Menu T: A at (5,3), B at (5,10), C at (40,6), and D at (5,20), which this caller is not offered.
TEST(PreviewAnimate, LightsEachOptionInTheOrderDownTakes) {
  test::TempDir dir;
  test::MenuFile menu;
  menu.options = {{"Alpha", 'A'}, {"Beta", 'B'}, {"Gamma", 'C'}, {"Delta", 'D', 200}};
  dir.write("T.PBM", test::MenuFileBytes(menu));
  dir.write("GLOBAL.PBM", test::MenuFileBytes({}));
  dir.write("T.ANS", "\x1b[3;5HAlpha\x1b[10;5HBeta\x1b[6;40HGamma\x1b[20;5HDelta");
  dir.write("T.GLM", test::HighlightFileBytes({{'A', 0x10, 0, 0, 4, 0, 1},
                                               {'B', 0x20, 0, 0, 3, 0, 1},
                                               {'C', 0x40, 0, 0, 4, 0, 1},
                                               {'D', 0x50, 0, 0, 4, 0, 1}}));
  const auto result =
      test::RunLightbar({"preview", "--menus", dir.path(), "--menu", "T", "--animate", "--frame-ms",
                         "700", "-o", dir.file("t.png")});
  ASSERT_EQ(result.status, 0) << result.err;
  const Animation a = ReadApng(dir.read("t.png"));
  EXPECT_EQ(a.width, 640u);
  EXPECT_EQ(a.height, 400u);
  EXPECT_EQ(a.plays, 0u);
  // Down: nothing lit -> A (first usable); A -> B (straight below); B -> nothing below, wraps
  // to the farthest behind: A again, which ends the animation. C is never reached by Down;
  // D is not offered to this caller (level 100).
  ASSERT_EQ(a.frameCount, 2u);
  ASSERT_EQ(a.frames.size(), 2u);
  EXPECT_EQ(a.delaysMs, (std::vector<uint32_t>{700, 700}));
  std::vector<std::pair<int, int>> expected;
  for (int col = 5; col <= 9; ++col) expected.push_back({col, 3});   // Alpha goes out
  for (int col = 5; col <= 8; ++col) expected.push_back({col, 10});  // Beta lights
  std::sort(expected.begin(), expected.end());
  auto changed = ChangedCells(a, 0, 1);
  std::sort(changed.begin(), changed.end());
  EXPECT_EQ(changed, expected);
  // The first frame is the picture that readers without animation show: Alpha lit in blue.
  const test::Picture first = test::ReadPng(dir.file("t.png"));
  EXPECT_EQ(first.pixel(4 * 8 + 0, 2 * 16 + 0), 0x0000AAu);
  EXPECT_EQ(first.pixel(4 * 8 + 0, 9 * 16 + 0), 0x000000u);
}

TEST(PreviewAnimate, OtherScreenSizesAndRefusals) {
  const std::string menus = test::BuildPath("samples/menus");
  test::TempDir dir;
  const auto wide = test::RunLightbar({"preview", "--menus", menus, "--menu", "MAIN", "--animate",
                                       "--size", "132x43", "-o", dir.file("w.png")});
  ASSERT_EQ(wide.status, 0) << wide.err;
  const Animation a = ReadApng(dir.read("w.png"));
  EXPECT_EQ(a.width, 132u * 8);
  EXPECT_EQ(a.height, 43u * 16);
  EXPECT_GE(a.frameCount, 2u);
  EXPECT_EQ(a.frames.size(), a.frameCount);
  for (size_t i = 1; i < a.frames.size(); ++i) EXPECT_NE(a.frames[i], a.frames[i - 1]) << i;

  const auto still = test::RunLightbar(
      {"preview", "--menus", menus, "--menu", "MAIN", "--size", "90x30", "-o", dir.file("s.png")});
  ASSERT_EQ(still.status, 0) << still.err;
  EXPECT_EQ(test::ReadPng(dir.file("s.png")).width, 90 * 8);

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{"--size", "20x25"}, 2, "--size: 20 columns is outside 40 to 132"},
      {{"--size", "80by25"}, 2, "--size: '80by25' is not COLUMNSxROWS"},
      {{"--size", "80x25", "--cols", "90"}, 2, "excludes"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"preview", "--menus",        menus, "--menu", "MAIN",
                                     "-o",      dir.file("x.png")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto result = test::RunLightbar(args);
    EXPECT_EQ(result.status, c.status) << c.message << ": " << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  test::TempDir bare;
  bare.write("N.ANS", "Nothing");
  const auto none = test::RunLightbar(
      {"preview", "--menus", bare.path(), "--menu", "N", "--animate", "-o", bare.file("n.png")});
  EXPECT_EQ(none.status, 2);  // a file of the named menu that is not there: misuse
  EXPECT_NE(none.err.find("N.GLM: no such highlight file"), std::string::npos) << none.err;
}

}  // namespace
