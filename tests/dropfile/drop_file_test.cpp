// The drop files: each format's lines as doors read them, the reader's refusals of hostile files,
// and the files on disk (whole, in a private directory).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "board/dropfile/drop_file.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using board::CommType;
using board::DropFileError;
using board::DropInfo;
using board::DropKind;
using board::Emulation;

// These tests check the writer and the reader of drop files against each other and against literal
// expected lines. Most start from one fixed Telnet caller on handle 3 and change just the fields a
// case is about. The formats other than DOOR32.SYS need another comm type first, because the
// writer throws for a socket there. In-memory tests pass bytes from FormatDropFile to
// DetectDropKind and ParseDropFile; the disk tests go through WriteDropFile and ReadDropFile in a
// temporary directory of their own. A refusal is expected as a DropFileError, and the reader's
// tests also look for a part of its message.
DropInfo Caller() {
  DropInfo info;
  info.commType = CommType::Telnet;
  info.handle = 3;
  info.baud = 38400;
  info.boardName = "Night Owl BBS";
  info.sysopName = "Ada Sysop";
  info.userRecord = 7;
  info.realName = "John Smith";
  info.alias = "Jonny";
  info.location = "Springfield";
  info.level = 100;
  info.minutesLeft = 42;
  info.emulation = Emulation::Ansi;
  info.node = 5;
  info.screenRows = 25;
  info.birthDate = "03/14/88";
  info.callDate = "12/25/26";
  info.callTime = "23:15";
  info.directory = "/var/bbs/nodes/5";
  return info;
}

// Splits strictly at CR LF, so a bare LF stays inside a line and shows up in the comparison. The
// end of the last line adds no empty one: "a\r\n\r\nb\r\n" gives "a", "" and "b". Uses EXPECT,
// since gtest's ASSERT macros cannot be used in a function that returns a value.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t end = bytes.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "a line without CR LF at " << start;
    // Without this stop, npos + 2 would wrap round to 1 and the loop would start again near the
    // front.
    if (end == std::string::npos) break;
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The inverse of Lines: the last line gets its CR LF too, so a case built here differs from a good
// file only in what the case changed.
std::string Join(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// Doors find fields by position, so fields with no value still hold their line: 52 lines in
// DOOR.SYS, 13 in DORINFO1.DEF. DOOR.SYS gives the time left twice, as seconds and minutes (42 *
// 60 = 2520, then 42), and its directories end in a slash that the caller's field lacks.
// DORINFO1.DEF splits both names at the space, "John Smith" becoming two lines.
TEST(DropFileFormat, EachFormatsLinesAreWhereDoorsReadThem) {
  // Handle 0 on a local line is what gives "COM0:" in DOOR.SYS and "COM0" in DORINFO1.DEF.
  DropInfo local = Caller();
  local.commType = CommType::Local;
  local.handle = 0;
  struct Case {
    const char* name;
    DropKind kind;
    DropInfo info;
    std::vector<std::string> lines;
  } cases[] = {
      {"door32.sys on a socket",
       DropKind::Door32,
       Caller(),
       {"2", "3", "38400", "Night Owl BBS", "7", "John Smith", "Jonny", "100", "42", "1", "5"}},
      {"door32.sys on stdio",
       DropKind::Door32,
       local,
       {"0", "0", "38400", "Night Owl BBS", "7", "John Smith", "Jonny", "100", "42", "1", "5"}},
      {"door.sys",
       DropKind::DoorSys,
       local,
       {"COM0:",
        "38400",
        "8",
        "5",
        "38400",
        "Y",
        "N",
        "Y",
        "Y",
        "John Smith",
        "Springfield",
        "",
        "",
        "",
        "100",
        "1",
        "12/25/26",
        "2520",
        "42",
        "GR",
        "25",
        "N",
        "",
        "",
        "12/31/99",
        "7",
        "Z",
        "0",
        "0",
        "0",
        "9999",
        "03/14/88",
        "/var/bbs/nodes/5/",
        "/var/bbs/nodes/5/",
        "Ada Sysop",
        "Jonny",
        "00:00",
        "Y",
        "N",
        "Y",
        "7",
        "0",
        "12/25/26",
        "23:15",
        "23:15",
        "9999",
        "0",
        "0",
        "0",
        "",
        "0",
        "0"}},
      {"dorinfo1.def",
       DropKind::Dorinfo,
       local,
       {"Night Owl BBS", "Ada", "Sysop", "COM0", "38400 BAUD,N,8,1", "0", "John", "Smith",
        "Springfield", "1", "100", "42", "-1"}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = Lines(board::FormatDropFile(c.kind, c.info));
    // Fatal, because the loop below indexes the expected lines by the actual count and would run
    // past their end if the writer produced more.
    ASSERT_EQ(lines.size(), c.lines.size()) << "case " << c.name;
    for (size_t i = 0; i < lines.size(); ++i)
      EXPECT_EQ(lines[i], c.lines[i]) << "case " << c.name << ", line " << i + 1;
  }
}

// Only DOOR32.SYS has a value of its own for each of the five emulations. DOOR.SYS folds Ansi,
// Avatar and Max into "GR", and DORINFO1.DEF folds Ansi, Rip and Max into "1", so those files
// cannot give the emulation back exactly. The DOOR32.SYS digit is therefore the one that can label
// a case.
TEST(DropFileFormat, EmulationsInEachFormat) {
  struct Case {
    Emulation emulation;
    const char* door32;   // line 10
    const char* doorSys;  // line 20
    const char* dorinfo;  // line 10
  } cases[] = {
      {Emulation::Ascii, "0", "NG", "0"},  {Emulation::Ansi, "1", "GR", "1"},
      {Emulation::Avatar, "2", "GR", "2"}, {Emulation::Rip, "3", "RIP", "1"},
      {Emulation::Max, "4", "GR", "1"},
  };
  for (const Case& c : cases) {
    DropInfo info = Caller();
    info.commType = CommType::Local;
    info.emulation = c.emulation;
    EXPECT_EQ(Lines(board::FormatDropFile(DropKind::Door32, info))[9], c.door32)
        << "case " << c.door32;
    EXPECT_EQ(Lines(board::FormatDropFile(DropKind::DoorSys, info))[19], c.doorSys)
        << "case " << c.door32;
    EXPECT_EQ(Lines(board::FormatDropFile(DropKind::Dorinfo, info))[9], c.dorinfo)
        << "case " << c.door32;
  }
}

// What a door reads back is what the node wrote, in every field the format carries.
TEST(DropFileFormat, ReadBackAsWritten) {
  for (const DropKind kind : {DropKind::Door32, DropKind::DoorSys, DropKind::Dorinfo}) {
    DropInfo info = Caller();
    // The serial port stands in for the socket, which these two formats refuse. Its number is not
    // 0, so a reader that lost the handle would be noticed.
    if (kind != DropKind::Door32) {
      info.commType = CommType::Serial;
      info.handle = 2;
    }
    const std::string bytes = board::FormatDropFile(kind, info);
    EXPECT_EQ(board::DetectDropKind(bytes), kind) << "case " << board::DropFileName(kind);
    const DropInfo read = board::ParseDropFile(kind, bytes);
    const char* name = board::DropFileName(kind);
    EXPECT_EQ(read.commType, info.commType) << "case " << name;
    EXPECT_EQ(read.handle, info.handle) << "case " << name;
    EXPECT_EQ(read.baud, info.baud) << "case " << name;
    EXPECT_EQ(read.realName, info.realName) << "case " << name;
    EXPECT_EQ(read.level, info.level) << "case " << name;
    EXPECT_EQ(read.minutesLeft, info.minutesLeft) << "case " << name;
    // Holds in all three formats because the caller uses Ansi, which the folded values "GR" and
    // "1" read back as.
    EXPECT_EQ(read.emulation, info.emulation) << "case " << name;
    // The guards from here on skip fields the format has no line for: DORINFO1.DEF has no node,
    // alias or user record, DOOR.SYS no board name, and DOOR32.SYS no sysop name or location.
    if (kind != DropKind::Dorinfo) {
      EXPECT_EQ(read.node, info.node) << "case " << name;
      EXPECT_EQ(read.alias, info.alias) << "case " << name;
      EXPECT_EQ(read.userRecord, info.userRecord) << "case " << name;
    }
    if (kind != DropKind::DoorSys) {
      EXPECT_EQ(read.boardName, info.boardName) << "case " << name;
    }
    if (kind != DropKind::Door32) {
      // For DORINFO1.DEF this also checks that "Ada" and "Sysop", written on two lines, are joined
      // again with one space.
      EXPECT_EQ(read.sysopName, info.sysopName) << "case " << name;
      EXPECT_EQ(read.location, info.location) << "case " << name;
    }
  }
}

// Files as other boards write them: LF lines, a DOS end mark, spaces around values, a
// DORINFO1.DEF without its last line, a one-word name.
TEST(DropFileFormat, ReadsOtherBoardsHabits) {
  // The spaces around 7 and before 30 must be trimmed before the number check. The end mark stands
  // after the last LF, so it must neither spoil the node before it nor be refused as a control
  // byte.
  const DropInfo door32 = board::ParseDropFile(
      DropKind::Door32, "2\n 7 \n115200\nOther BBS\n1\nAda\nada\n 30\n15\n1\n2\n\x1A");
  EXPECT_EQ(door32.handle, 7);
  EXPECT_EQ(door32.baud, 115200u);
  EXPECT_EQ(door32.level, 30u);
  EXPECT_EQ(door32.node, 2u);

  // Twelve lines, one fewer than the writer makes. The empty last-name lines must leave "Prince"
  // and "Sys" without a trailing space, and the baud rate is the number in front of " BAUD,N,8,1".
  const DropInfo dorinfo = board::ParseDropFile(
      DropKind::Dorinfo,
      "BBS\r\nSys\r\n\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\nPrince\r\n\r\nHere\r\n0\r\n5\r\n9\r\n");
  EXPECT_EQ(dorinfo.realName, "Prince");
  EXPECT_EQ(dorinfo.sysopName, "Sys");
  EXPECT_EQ(dorinfo.commType, CommType::Serial);
  EXPECT_EQ(dorinfo.handle, 1);
  EXPECT_EQ(dorinfo.baud, 2400u);
  EXPECT_EQ(dorinfo.emulation, Emulation::Ascii);
  EXPECT_EQ(dorinfo.minutesLeft, 9u);
}

TEST(DropFileFormat, RefusesHostileFiles) {
  const std::vector<std::string> door32 = {"2", "3",   "38400", "BBS", "1", "John",
                                           "J", "100", "42",    "1",   "5"};
  // Takes the line number as the error messages count it, from 1, and changes a fresh copy of a
  // valid file, so each case has a single fault.
  const auto with = [&](size_t line, const std::string& value) {
    std::vector<std::string> lines = door32;
    lines[line - 1] = value;
    return Join(lines);
  };
  // Local, since formatting a Telnet caller as DOOR.SYS would throw here, before any case ran.
  std::string doorSys = board::FormatDropFile(DropKind::DoorSys, [] {
    DropInfo info = Caller();
    info.commType = CommType::Local;
    return info;
  }());
  // The NUL case gives its length of 5, as a plain literal would end at "Jo" and be a valid name.
  // The "COMX:" case replaces the first line by skipping 7 bytes, the length of "COM0:" with its
  // CR LF.
  struct Case {
    const char* name;
    DropKind kind;
    std::string bytes;
    const char* error;  // a part of the one line
  } cases[] = {
      {"1 MiB of junk", DropKind::Door32, std::string(1 << 20, 'x'), "larger than 16384 bytes"},
      {"too short", DropKind::Door32, Join({"2", "3", "38400"}), "3 lines, too short"},
      {"empty", DropKind::Door32, "", "0 lines, too short"},
      {"a level that is no number", DropKind::Door32, with(8, "lots"),
       "line 8: the security level \"lots\" is no number"},
      {"a level with junk after it", DropKind::Door32, with(8, "100x"), "line 8"},
      {"a negative level", DropKind::Door32, with(8, "-5"), "line 8"},
      {"a level out of range", DropKind::Door32, with(8, "99999999999"), "not from 0 to 65535"},
      {"a comm type out of range", DropKind::Door32, with(1, "7"), "line 1"},
      {"a handle below -1", DropKind::Door32, with(2, "-2"), "line 2"},
      {"an emulation out of range", DropKind::Door32, with(10, "9"), "line 10"},
      {"a name with an escape", DropKind::Door32, with(6, "John\x1b[2J"), "line 6: a control byte"},
      {"a name with a NUL", DropKind::Door32, with(6, std::string("Jo\0hn", 5)), "line 6"},
      {"a name with a tab", DropKind::Door32, with(6, "Jo\thn"), "line 6: a control byte"},
      {"an over-long line", DropKind::Door32, with(4, std::string(300, 'B')),
       "line 4: longer than 255 bytes"},
      {"door.sys without a port", DropKind::DoorSys, "COMX:\r\n" + doorSys.substr(7),
       "line 1: \"COMX:\" is no COM port"},
      {"door.sys with an unknown graphics mode", DropKind::DoorSys,
       [&] {
         std::vector<std::string> lines = Lines(doorSys);
         lines[19] = "XX";
         return Join(lines);
       }(),
       "line 20: the graphics mode \"XX\""},
      {"door.sys cut short", DropKind::DoorSys, doorSys.substr(0, doorSys.size() / 2), "too short"},
  };
  for (const Case& c : cases) {
    // A try block instead of EXPECT_THROW, because the message matters too: it must name the right
    // line or limit. ADD_FAILURE does not end the test, so the other cases still run.
    try {
      board::ParseDropFile(c.kind, c.bytes);
      ADD_FAILURE() << "case " << c.name << ": read";
    } catch (const DropFileError& error) {
      const std::string what = error.what();
      EXPECT_NE(what.find(c.error), std::string::npos) << "case " << c.name << ": " << what;
      EXPECT_EQ(what.find('\n'), std::string::npos) << "case " << c.name;
    }
  }
}

TEST(DropFileFormat, TellsKindsApartAndRefusesOthers) {
  // Names that look like another format's first or fourth line.
  struct Case {
    const char* name;
    DropKind kind;
    const char* boardName;
  } cases[] = {
      {"door32.sys of a board named COM1", DropKind::Door32, "COM1"},
      {"dorinfo1.def of a board named 2", DropKind::Dorinfo, "2"},
      {"dorinfo1.def of a board named COM1:", DropKind::Dorinfo, "COM1:"},
  };
  for (const Case& c : cases) {
    DropInfo info = Caller();
    info.commType = CommType::Local;
    info.boardName = c.boardName;
    EXPECT_EQ(board::DetectDropKind(board::FormatDropFile(c.kind, info)), c.kind)
        << "case " << c.name;
  }
  // A DOOR.SYS cut short is still one, which its reader then refuses as too short.
  EXPECT_EQ(board::DetectDropKind("COM0:\r\n38400\r\n"), DropKind::DoorSys);
  EXPECT_THROW(board::DetectDropKind("hello\r\nworld\r\n"), DropFileError);
  EXPECT_THROW(board::DetectDropKind(std::string(1 << 20, '\n')), DropFileError);
  // File names match whatever their case; an unknown name gives nullopt, not an exception.
  EXPECT_EQ(board::DropKindFromName("DOOR32.sys"), DropKind::Door32);
  EXPECT_EQ(board::DropKindFromName("door.sys"), DropKind::DoorSys);
  EXPECT_EQ(board::DropKindFromName("dorinfo1.def"), DropKind::Dorinfo);
  EXPECT_EQ(board::DropKindFromName("chain.txt"), std::nullopt);
}

// A field that would move the lines after it, or a socket in a format with no handle, is never
// written.
TEST(DropFileFormat, WriterRefusesWhatItCannotSay) {
  struct Case {
    const char* name;
    DropKind kind;
    DropInfo info;
  } cases[] = {
      {"a name with a line feed", DropKind::Door32,
       [] {
         DropInfo info = Caller();
         info.realName = "John\r\n9999";
         return info;
       }()},
      {"an over-long board name", DropKind::Dorinfo,
       [] {
         DropInfo info = Caller();
         info.commType = CommType::Local;
         // One byte more than the 255 the reader accepts in a line. The comm type is Local so that
         // the length is the only reason to refuse.
         info.boardName = std::string(256, 'B');
         return info;
       }()},
      {"a socket in door.sys", DropKind::DoorSys, Caller()},
      {"a socket in dorinfo1.def", DropKind::Dorinfo, Caller()},
  };
  for (const Case& c : cases)
    EXPECT_THROW(board::FormatDropFile(c.kind, c.info), DropFileError) << "case " << c.name;
}

// Uses lstat, so a link would show its own mode and not its target's. The mask drops the file type
// but keeps the set-id and sticky bits, so comparing with 0700 rules those out as well.
mode_t Mode(const std::string& path) {
  struct stat status = {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

TEST(DropFileDisk, WrittenWholeIntoAPrivateDirectory) {
  test::TempDir temp;
  // Neither level exists yet, so the writer has to create both, and both are checked for mode
  // 0700.
  const fs::path dir = fs::path(temp.path()) / "nodes" / "5";
  const fs::path path = board::WriteDropFile(dir, DropKind::Door32, Caller());
  EXPECT_EQ(path, dir / "DOOR32.SYS");
  EXPECT_EQ(Mode(dir), 0700u);
  EXPECT_EQ(Mode(dir.parent_path()), 0700u);
  EXPECT_EQ(Mode(path) & 077, 0u);
  EXPECT_EQ(temp.read("nodes/5/DOOR32.SYS"), board::FormatDropFile(DropKind::Door32, Caller()));
  // Counts the directory's entries: the drop file must be the only one.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
      << "a temporary file was left";

  // Written again: the new content, whole, and an open directory made private again.
  chmod(dir.c_str(), 0755);
  DropInfo other = Caller();
  other.realName = "Ada Lovelace";
  board::WriteDropFile(dir, DropKind::Door32, other);
  EXPECT_EQ(Mode(dir), 0700u);
  const board::DropFile read = board::ReadDropFile(path);
  EXPECT_EQ(read.kind, DropKind::Door32);
  EXPECT_EQ(read.info.realName, "Ada Lovelace");
}

// The link is the target directory itself. Throwing is not enough: the second check makes sure
// that nothing was written through the link first.
TEST(DropFileDisk, RefusesALinkForTheDirectory) {
  test::TempDir temp;
  fs::create_directory(temp.file("elsewhere"));
  fs::create_directory_symlink(temp.file("elsewhere"), temp.file("nodes"));
  EXPECT_THROW(board::WriteDropFile(temp.file("nodes"), DropKind::Door32, Caller()), DropFileError);
  EXPECT_FALSE(fs::exists(temp.file("elsewhere/DOOR32.SYS")));
}

TEST(DropFileDisk, ReaderRefusesWhatIsNoDropFile) {
  test::TempDir temp;
  temp.write("junk", std::string(1 << 20, '\x01'));
  // Fatal, because without the FIFO its case would meet a missing file and fail with a misleading
  // message.
  ASSERT_EQ(mkfifo(temp.file("fifo").c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string path;
    const char* error;
  } cases[] = {
      {"1 MiB of junk", temp.file("junk"), "larger than 16384 bytes"},
      {"a FIFO (a read would wait forever)", temp.file("fifo"), "not a regular file"},
      {"missing", temp.file("missing"), "cannot open"},
  };
  for (const Case& c : cases) {
    try {
      board::ReadDropFile(c.path);
      ADD_FAILURE() << "case " << c.name << ": read";
    } catch (const DropFileError& error) {
      const std::string what = error.what();
      EXPECT_NE(what.find(c.error), std::string::npos) << "case " << c.name << ": " << what;
      // ParseDropFile is given no path, so it is up to ReadDropFile to put the file's name in the
      // message, for bad content as well as for a failed open.
      EXPECT_NE(what.find(c.path), std::string::npos) << "case " << c.name << ": " << what;
    }
  }
}

}  // namespace
