// The sysop's doors file (`serve --doors FILE`): each door's command, drop file, I/O, how many
// nodes may run it at once and its time limit. Read and checked once at the server's start; a
// fault is one line that names the door. Its command is a vector of arguments with a few
// substitutions, never a shell line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "board/dropfile/drop_file.h"

namespace board {

// How a door reaches the caller: its standard input, output and error on a pty, or a connected
// stream socket whose descriptor number is in DOOR32.SYS.
enum class DoorIo { Stdio, Socket };

// A stdio door's pty: set as a login's (echo, line editing, CR to NL in, NL to CR NL out,
// signals from keys), or raw as a serial line for a program that drives the line itself.
enum class DoorTty { Login, Raw };

struct DoorConfig {
  std::string name;
  // The program (an absolute path, found at load time) and its arguments, with {dropfile},
  // {dir}, {node}, {handle} and {user} still in them.
  std::vector<std::string> command;
  DropKind dropKind = DropKind::Door32;
  DoorIo io = DoorIo::Stdio;
  DoorTty tty = DoorTty::Login;
  int nodes = 1;  // how many nodes may run it at once
  // Its time limit ("minutes", which may have a fraction); 0: only the caller's time left.
  int64_t limitMs = 60 * 60000;
};

struct DoorsFile {
  std::map<std::string, DoorConfig> doors;  // by name
  const DoorConfig* find(std::string_view name) const;
};

class DoorsFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr size_t kMaxDoorsFileBytes = 1 << 20;
constexpr size_t kMaxDoorNameBytes = 16;  // what a menu file's action field holds
constexpr int kMaxDoorNodes = 800;

// A door's name: 1 to 16 letters, digits, '_' or '-' (it names lock files).
bool IsDoorName(std::string_view name);

// The doors in `json`. A program without a '/' is looked up in `searchPath` (a PATH value);
// every program must be an executable file. Throws DoorsFileError: "door NAME: ..." for a
// fault of one door, or what is wrong with the whole.
DoorsFile ParseDoorsFile(std::string_view json, std::string_view searchPath);
// The file at `path` (at most kMaxDoorsFileBytes), with the server's PATH. Throws
// DoorsFileError ("PATH: ...").
DoorsFile LoadDoorsFile(const std::filesystem::path& path);

// Warnings of the doors in `doors`, one line each: an argument that begins with {user} or
// {handle} before any "--", where a caller's name that begins with '-' would read as an option.
std::vector<std::string> DoorsFileWarnings(const DoorsFile& doors);

// What the substitutions stand for on one run.
struct DoorRun {
  std::string dropFile;  // {dropfile}
  std::string dir;       // {dir}
  uint32_t node = 0;     // {node}
  int handle = 0;        // {handle}: the socket's number in the door, 0 on stdio
  std::string user;      // {user}
};

// The door's argument vector for one run, every placeholder replaced (within an argument too:
// "-N{node}"). The values are never split or read by a shell.
std::vector<std::string> DoorArguments(const DoorConfig& door, const DoorRun& run);

}  // namespace board
