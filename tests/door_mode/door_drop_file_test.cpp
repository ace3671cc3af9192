// What `lightbar door` makes of the drop file a board hands it: a file it cannot use is exit
// status 1 and one line on standard error, with no result written; a DOOR.SYS is told from a
// DOOR32.SYS by its content; a caller without ANSI, or without time left, is told so in a line
// and the door ends with 0.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "door_mode/stand_in_board.h"
#include "support/piped_program.h"
#include "support/run_program.h"

namespace {

// DOOR32.SYS on stdio with these lines in place of the usual ones (from 1).
std::string Door32(std::map<int, std::string> replaced = {}) {
  std::vector<std::string> lines = {
      "0", "0", "38400", "Stand-in BBS", "7", "John Smith", "js", "50", "30", "1", "2"};
  std::string bytes;
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto it = replaced.find(static_cast<int>(i + 1));
    bytes += (it == replaced.end() ? lines[i] : it->second) + "\r\n";
  }
  return bytes;
}

// A 52-line DOOR.SYS as boards write it, of a caller on `port` ("COM0:" the local console).
std::string DoorSys(const std::string& port = "COM0:") {
  std::vector<std::string> lines(52, "");
  const std::map<int, std::string> fields = {{1, port},
                                             {2, "38400"},
                                             {3, "8"},
                                             {4, "2"},
                                             {5, "38400"},
                                             {6, "Y"},
                                             {7, "N"},
                                             {8, "Y"},
                                             {9, "Y"},
                                             {10, "Jane Doe"},
                                             {11, "Springfield"},
                                             {15, "60"},
                                             {16, "12"},
                                             {17, "12/24/26"},
                                             {18, "1800"},
                                             {19, "30"},
                                             {20, "GR"},
                                             {21, "25"},
                                             {22, "N"},
                                             {25, "12/31/99"},
                                             {26, "9"},
                                             {27, "Z"},
                                             {28, "0"},
                                             {29, "0"},
                                             {30, "0"},
                                             {31, "9999"},
                                             {32, "01/01/70"},
                                             {35, "The Sysop"},
                                             {36, "jane"},
                                             {37, "00:00"},
                                             {38, "Y"},
                                             {39, "N"},
                                             {40, "Y"},
                                             {41, "7"},
                                             {42, "0"},
                                             {43, "12/24/26"},
                                             {44, "12:00"},
                                             {45, "12:00"},
                                             {46, "9999"},
                                             {47, "0"},
                                             {48, "0"},
                                             {49, "0"},
                                             {51, "0"},
                                             {52, "0"}};
  for (const auto& [number, value] : fields) lines[static_cast<size_t>(number - 1)] = value;
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

std::string Junk(size_t size) {
  std::mt19937 random(24);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

size_t Lines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(DoorDropFile, AFileTheDoorCannotUseIsOneLineAndStatus1) {
  // A socket that no caller is on: it listens (the door inherits it, as it would the caller's).
  const int listening = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listening, 0);
  ASSERT_EQ(listen(listening, 1), 0);
  struct Case {
    const char* name;
    std::string bytes;  // the drop file's; empty: there is none
    const char* named;  // what the line names
  } cases[] = {
      {"too short", "2\r\n5\r\n38400\r\n", "too short"},
      {"a handle that is not a socket", Door32({{1, "2"}, {2, "0"}}), "not a socket"},
      {"a handle that is not open", Door32({{1, "2"}, {2, "987"}}), "not open"},
      {"a handle that is no caller's", Door32({{1, "2"}, {2, std::to_string(listening)}}),
       "not a connected stream socket"},
      {"a level that is no number", Door32({{8, "fifty"}}), "security level"},
      {"a comm type out of range", Door32({{1, "7"}}), "DOOR32.SYS"},
      {"a serial port", Door32({{1, "1"}, {2, "1"}}), "serial"},
      {"a handle below -1", Door32({{1, "2"}, {2, "-2"}}), "handle"},
      {"1 MiB of junk", Junk(1 << 20), "larger than"},
      {"no such file", "", "cannot open"},
  };
  const test::DoorMenus dirs;
  for (const auto& c : cases) {
    test::TempDir files;
    if (!c.bytes.empty()) files.write("DOOR32.SYS", c.bytes);
    const auto run = test::RunLightbar({"door", "--dropfile", files.file("DOOR32.SYS"), "--menus",
                                        dirs.menus.path(), "--menu", "MAIN", "--result",
                                        files.file("choice.json")});
    EXPECT_EQ(run.status, 1) << "case " << c.name << ": " << run.err;
    EXPECT_EQ(Lines(run.err), 1u) << "case " << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.named), std::string::npos) << "case " << c.name << ": " << run.err;
    EXPECT_EQ(run.out, "") << "case " << c.name;  // the caller is shown nothing
    EXPECT_FALSE(std::filesystem::exists(files.file("choice.json"))) << "case " << c.name;
  }
  close(listening);
}

// A menu that is not there is an error like any other of a door (status 1, one line), so that
// a board tells it from a choice; the help names every drop file the door reads.
TEST(DoorDropFile, AMissingMenuIsStatus1AndTheHelpNamesEveryDropFile) {
  const test::DoorMenus dirs;
  test::TempDir files;
  files.write("DOOR32.SYS", Door32({}));
  const auto run = test::RunLightbar({"door", "--dropfile", files.file("DOOR32.SYS"), "--menus",
                                      dirs.menus.path(), "--menu", "NOPE"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(Lines(run.err), 1u) << run.err;
  EXPECT_NE(run.err.find("NOPE"), std::string::npos) << run.err;
  const auto help = test::RunLightbar({"door", "--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* file : {"DOOR32.SYS", "DOOR.SYS", "DORINFO1.DEF"})
    EXPECT_NE(help.out.find(file), std::string::npos) << file << " in\n" << help.out;
}

// The caller on stdio is a pipe that stays open until the door ends: the keys are typed at once
// and the door ends by itself, on the choice or on what the drop file says.
test::ProgramResult RunDoorOnPipe(const test::TempDir& files, const test::DoorMenus& dirs,
                                  const std::string& dropFile, const std::string& keys,
                                  const std::string& more = "") {
  std::vector<std::string> args = {"door",
                                   "--dropfile",
                                   files.file(dropFile),
                                   "--menus",
                                   dirs.menus.path(),
                                   "--menu",
                                   "MAIN",
                                   "--encoding",
                                   "cp437",
                                   "--cols",
                                   "80",
                                   "--rows",
                                   "25",
                                   "--result",
                                   files.file("choice.json")};
  // More of the command line, words apart by spaces.
  std::istringstream words(more);
  for (std::string word; words >> word;) args.push_back(word);
  test::PipedProgram door(test::BuildPath("lightbar"), args);
  door.type(keys);
  return door.finish();
}

// A fault found once the caller's line is usable: one line on standard error for the board's
// log, and one line to the caller, before exit status 1.
TEST(DoorDropFile, AFaultAfterTheLineIsOpenIsToldToTheCallerToo) {
  const test::DoorMenus dirs;
  test::TempDir files;
  files.write("DOOR32.SYS", Door32());
  const auto run =
      RunDoorOnPipe(files, dirs, "DOOR32.SYS", "", " --doors " + files.file("missing.json"));
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(Lines(run.err), 1u) << run.err;
  EXPECT_NE(run.err.find("--doors"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "\r\nThese menus cannot start now; the sysop has been told why.\r\n");
  EXPECT_FALSE(std::filesystem::exists(files.file("choice.json")));
}

TEST(DoorDropFile, WhatTheDropFileSaysOfTheCaller) {
  struct Case {
    const char* name;
    const char* file;
    std::string bytes;
    const char* keys;
    int status;
    const char* shows;  // on the caller's line
    const char* result;
    const char* more = "";  // more of the command line
  } cases[] = {
      {"DOOR32.SYS comm type 2, handle -1: a board that runs its doors on stdio", "DOOR32.SYS",
       Door32({{1, "2"}, {2, "-1"}}), "m", 'M', "Messages",
       R"({"hotkey": "M", "text": "Messages", "menu": "MAIN"})"},
      {"DOOR32.SYS naming a socket, --io stdio", "DOOR32.SYS", Door32({{1, "2"}, {2, "987"}}), "m",
       'M', "Messages", R"({"hotkey": "M", "text": "Messages", "menu": "MAIN"})", " --io stdio"},
      {"a per-node DORINFO3.DEF", "DORINFO3.DEF",
       "Stand-in BBS\r\nThe\r\nSysop\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nJane\r\nDoe\r\n"
       "Springfield\r\n1\r\n60\r\n30\r\n-1\r\n",
       "m", 'M', "Messages", R"({"hotkey": "M", "text": "Messages", "menu": "MAIN"})"},
      {"DOOR.SYS, told by its content", "DOOR.SYS", DoorSys(), "m", 'M', "Messages",
       R"({"hotkey": "M", "text": "Messages", "menu": "MAIN"})"},
      {"DOOR.SYS of a port: on Linux its line is stdio", "DOOR.SYS", DoorSys("COM1:"), "m", 'M',
       "Messages", R"({"hotkey": "M", "text": "Messages", "menu": "MAIN"})"},
      {"DORINFO1.DEF", "DORINFO1.DEF",
       "Stand-in BBS\r\nThe\r\nSysop\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nJane\r\nDoe\r\n"
       "Springfield\r\n1\r\n60\r\n30\r\n-1\r\n",
       "m", 'M', "Messages", R"({"hotkey": "M", "text": "Messages", "menu": "MAIN"})"},
      {"DOOR32.SYS under another name", "drop.txt", Door32(), "g", 'G', "Goodbye",
       R"({"hotkey": "G", "text": "Goodbye", "menu": "MAIN", "action": "goodbye"})"},
      {"no ANSI", "DOOR32.SYS", Door32({{10, "0"}}), "m", 0, "need an ANSI terminal",
       R"({"hotkey": null, "menu": "MAIN"})"},
      {"no time left", "DOOR32.SYS", Door32({{9, "0"}}), "m", 0, "Your time is up.",
       R"({"hotkey": null, "menu": "MAIN"})"},
  };
  const test::DoorMenus dirs;
  for (const auto& c : cases) {
    test::TempDir files;
    files.write(c.file, c.bytes);
    const auto run = RunDoorOnPipe(files, dirs, c.file, c.keys, c.more);
    EXPECT_EQ(run.status, c.status) << "case " << c.name << ": " << run.err;
    EXPECT_NE(run.out.find(c.shows), std::string::npos) << "case " << c.name << ": " << run.out;
    EXPECT_EQ(run.err, "") << "case " << c.name;
    EXPECT_EQ(nlohmann::json::parse(files.read("choice.json")), nlohmann::json::parse(c.result))
        << "case " << c.name;
  }
}

}  // namespace
