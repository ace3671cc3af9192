// The drop files that boards hand to door programs: DOOR32.SYS (11 lines), DOOR.SYS (the
// 52-line form) and DORINFO1.DEF (13 lines), each a text file of CR LF lines. One writer and one
// reader of each: the node writes them for the doors it runs, and a door reads what a board
// wrote. The reader takes hostile input: a file has a size cap, every line a length cap, control
// bytes and numbers out of range are refused with one line that names the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace board {

enum class DropKind { Door32, DoorSys, Dorinfo };

// How the door reaches the caller. DOOR32.SYS's numbers: 0 local (standard input and output),
// 1 a serial port, 2 a telnet socket whose descriptor is the handle.
enum class CommType { Local = 0, Serial = 1, Telnet = 2 };

// DOOR32.SYS's numbers: 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 the most the terminal has.
enum class Emulation { Ascii = 0, Ansi = 1, Avatar = 2, Rip = 3, Max = 4 };

// What a drop file says, in the fields the three formats share or a door commonly reads.
// A field a format lacks keeps its default when that format is read.
struct DropInfo {
  CommType commType = CommType::Local;
  int handle = 0;           // the socket's descriptor (telnet) or the port number (serial)
  uint32_t baud = 0;        // the connection speed; 0 at the local console
  std::string boardName;    // DOOR32.SYS: the board's name; DORINFO1.DEF: line 1
  std::string sysopName;    // DOOR.SYS line 35; DORINFO1.DEF lines 2 and 3
  uint32_t userRecord = 1;  // the user's record number, from 1
  std::string realName;
  std::string alias;
  std::string location;  // DOOR.SYS line 11, DORINFO1.DEF line 9
  uint32_t level = 0;    // the security level
  uint32_t minutesLeft = 0;
  Emulation emulation = Emulation::Ansi;
  uint32_t node = 1;
  uint32_t screenRows = 25;            // DOOR.SYS line 21
  std::string birthDate = "01/01/70";  // DOOR.SYS line 32, MM/DD/YY
  std::string callDate = "01/01/70";   // DOOR.SYS lines 17 and 43, MM/DD/YY
  std::string callTime = "00:00";      // DOOR.SYS lines 44 and 45, HH:MM
  std::string directory;               // DOOR.SYS lines 33 and 34: the directory of the drop file
};

// Every fault of a drop file, read or written: one line, naming the file and line.
class DropFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr size_t kMaxDropFileBytes = 16384;  // a DOOR.SYS of 52 full lines is under 14 KiB
constexpr size_t kMaxDropLineBytes = 255;    // a line longer than this is no drop file's

// The file's usual name: "DOOR32.SYS", "DOOR.SYS", "DORINFO1.DEF".
const char* DropFileName(DropKind kind);
// The kind a doors file names: "door32.sys", "door.sys", "dorinfo1.def" (any case).
std::optional<DropKind> DropKindFromName(std::string_view name);

// The file's bytes (CR LF lines). Throws DropFileError when a field cannot be written: a
// control byte or an over-long text, or a telnet socket in a format that has no handle.
std::string FormatDropFile(DropKind kind, const DropInfo& info);

// The fields of `bytes`, read as `kind`. Throws DropFileError naming the line at fault.
DropInfo ParseDropFile(DropKind kind, std::string_view bytes);
// Which format `bytes` is, from its content: DOOR.SYS starts "COMn:", DOOR32.SYS with its comm
// type, DORINFO1.DEF has "COMn" on its fourth line. Throws DropFileError when it is none.
DropKind DetectDropKind(std::string_view bytes);

struct DropFile {
  DropKind kind = DropKind::Door32;
  DropInfo info;
};
// Reads the file at `path` (at most kMaxDropFileBytes) and its fields, its kind told by content.
// Throws DropFileError ("PATH: ...") when it cannot be read or is no drop file.
DropFile ReadDropFile(const std::filesystem::path& path);

// Makes `dir` (and missing parents) a directory of this user's with mode 0700; an existing one
// must be a real directory (no symbolic link) of this user's, and gets mode 0700. Throws
// DropFileError.
void MakePrivateDirectory(const std::filesystem::path& dir);
// Writes the drop file into `dir` (made private first) whole: a temporary file, fsync, rename,
// so a door never reads half a file. Returns its path. Throws DropFileError.
std::filesystem::path WriteDropFile(const std::filesystem::path& dir, DropKind kind,
                                    const DropInfo& info);

}  // namespace board
