// A door's processes: its cgroup, and the node's descendants from /proc.
#include "board/doors/door_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace board {

namespace fs = std::filesystem;

namespace {

// Finds the processes that belong to a door and ends them, by two routes: a cgroup v2 directory,
// whose members the kernel lists in cgroup.procs, and a walk over /proc from child to parent.
// DoorCgroup::Make gives null where no cgroup can be had, which leaves the walk. EndLeftoverDoors
// takes both routes, cgroups first. A file that cannot be read gives empty text, so a process that
// vanishes midway counts as gone, not as an error.
std::string ReadSmallFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The text must go in with one write. There is no O_CREAT: where cgroup.kill does not exist the
// open fails, and callers take false as the cue to signal each member themselves.
bool WriteSmallFile(const fs::path& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

std::vector<pid_t> ReadPids(const fs::path& procs) {
  std::vector<pid_t> pids;
  std::istringstream text(ReadSmallFile(procs));
  for (pid_t pid = 0; text >> pid;) pids.push_back(pid);
  return pids;
}

// A process's parent, state and start from /proc/PID/stat; false when it is gone.
bool ReadStat(pid_t pid, pid_t& parent, char& state, uint64_t& startTicks) {
  const std::string stat = ReadSmallFile("/proc/" + std::to_string(pid) + "/stat");
  // The command name is in parentheses and may hold anything: the fields follow its last ')'.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  fields >> state >> parent;
  // State and parent are fields 3 and 4; this skips 5 to 21, so that the next one read is field
  // 22, the start time.
  for (int i = 5; i < 22 && fields >> field; ++i) {
  }
  return static_cast<bool>(fields >> startTicks);
}

// Empties a door's cgroup: KILL to all, then a short wait for the kernel to take them out.
void KillCgroup(const fs::path& dir) {
  if (!WriteSmallFile(dir / "cgroup.kill", "1"))
    for (const pid_t pid : ReadPids(dir / "cgroup.procs")) kill(pid, SIGKILL);
  // At most 200 waits of 5 ms, about a second: killed processes leave the list a little later, and
  // rmdir fails while the cgroup still has members.
  for (int i = 0; i < 200 && !ReadPids(dir / "cgroup.procs").empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace

// The closing '-' keeps one server's prefix from matching another's: "lightbar-door-12-" does not
// begin "lightbar-door-123-7".
std::string DoorCgroupPrefix(pid_t server) {
  return "lightbar-door-" + std::to_string(server) + "-";
}

fs::path OwnCgroup() {
  std::string relative;
  std::istringstream lines(ReadSmallFile("/proc/self/cgroup"));
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("0::", 0) == 0) relative = line.substr(3);
  if (relative.empty()) return {};
  // The cgroup2 mount: "ID PARENT MAJ:MIN ROOT MOUNTPOINT OPTIONS... - cgroup2 SOURCE ...".
  std::istringstream mounts(ReadSmallFile("/proc/self/mountinfo"));
  for (std::string line; std::getline(mounts, line);) {
    const size_t dash = line.find(" - ");
    if (dash == std::string::npos || line.compare(dash + 3, 8, "cgroup2 ") != 0) continue;
    std::istringstream fields(line.substr(0, dash));
    std::string id, parent, device, root, point;
    fields >> id >> parent >> device >> root >> point;
    // A mount may show just a part of the hierarchy: with root "/a", the cgroup "/a/b" is found at
    // "/b" below the mount point.
    if (root != "/" && relative.rfind(root, 0) == 0) relative = relative.substr(root.size());
    // relative_path() drops the leading '/'; joining an absolute path would replace the mount
    // point instead of extending it.
    const fs::path dir = fs::path(point) / fs::path(relative).relative_path();
    std::error_code error;
    if (fs::is_directory(dir, error)) return dir;
  }
  return {};
}

std::unique_ptr<DoorCgroup> DoorCgroup::Make(const std::string& name) {
  const fs::path own = OwnCgroup();
  if (own.empty()) return nullptr;
  // The node moves the door out of its own cgroup into the new one: it needs both writable.
  if (access(own.c_str(), W_OK) != 0 || access((own / "cgroup.procs").c_str(), W_OK) != 0)
    return nullptr;
  const fs::path dir = own / name;
  if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return nullptr;
  const int procs = open((dir / "cgroup.procs").c_str(), O_WRONLY | O_CLOEXEC);
  if (procs < 0) {
    rmdir(dir.c_str());
    return nullptr;
  }
  return std::unique_ptr<DoorCgroup>(new DoorCgroup(dir, procs));
}

DoorCgroup::~DoorCgroup() {
  if (procs_ >= 0) close(procs_);
  // Whatever still runs must be ended first, as rmdir refuses a cgroup with processes in it.
  if (!members().empty()) KillCgroup(path_);
  rmdir(path_.c_str());
}

std::vector<pid_t> DoorCgroup::members() const {
  return ReadPids(path_ / "cgroup.procs");
}

// Unlike KillCgroup this does not wait, so members() may still list processes just after it
// returns.
void DoorCgroup::killAll() const {
  if (!WriteSmallFile(path_ / "cgroup.kill", "1"))
    for (const pid_t pid : members()) kill(pid, SIGKILL);
}

uint64_t StartTicks(pid_t pid) {
  pid_t parent = 0;
  char state = 0;
  uint64_t ticks = 0;
  return ReadStat(pid, parent, state, ticks) ? ticks : 0;
}

std::vector<TreeMember> DescendantsOf(pid_t ancestor, uint64_t sinceTicks) {
  std::map<pid_t, TreeMember> all;
  std::map<pid_t, uint64_t> started;
  DIR* proc = opendir("/proc");
  if (!proc) return {};
  while (const dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // Skips the entries of /proc that are not processes: "self" converts to 0, and a name with
    // anything after its digits leaves `end` short of the NUL.
    if (pid <= 0 || *end != '\0') continue;
    TreeMember member;
    member.pid = static_cast<pid_t>(pid);
    char state = 0;
    uint64_t ticks = 0;
    if (!ReadStat(member.pid, member.parent, state, ticks)) continue;
    member.zombie = state == 'Z';
    all[member.pid] = member;
    started[member.pid] = ticks;
  }
  closedir(proc);
  std::vector<TreeMember> found;
  for (const auto& [pid, member] : all) {
    // The start time is tested on the process itself, not on the parents between it and the
    // ancestor.
    if (started[pid] < sinceTicks) continue;
    // Up the parents to the ancestor; a loop of parents is not possible, but bound it anyway.
    pid_t up = member.parent;
    // With ancestor 100, a process whose parent is 150, itself a child of 100, goes 150, 100 and
    // is found. A parent missing from the snapshot becomes 0 and ends the walk without a match.
    for (size_t steps = 0; up > 1 && up != ancestor && steps < all.size(); ++steps) {
      const auto it = all.find(up);
      up = it == all.end() ? 0 : it->second.parent;
    }
    if (up == ancestor && pid != ancestor) found.push_back(member);
  }
  return found;
}

int EndLeftoverDoors() {
  std::vector<pid_t> ended;
  // A pid can turn up in a cgroup and again in several rounds below; it is counted once.
  const auto count = [&ended](pid_t pid) {
    if (std::find(ended.begin(), ended.end(), pid) == ended.end()) ended.push_back(pid);
  };
  if (const fs::path own = OwnCgroup(); !own.empty()) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(own, error)) {
      if (entry.path().filename().string().rfind(DoorCgroupPrefix(getpid()), 0) != 0) continue;
      for (const pid_t pid : ReadPids(entry.path() / "cgroup.procs")) count(pid);
      KillCgroup(entry.path());
      rmdir(entry.path().c_str());
    }
  }
  // One pass is not enough: a process may fork after the /proc snapshot, and a killed one takes
  // time to die. Rounds go on until no living descendant is seen, or 200 have passed.
  for (int round = 0; round < 200; ++round) {
    bool alive = false;
    for (const TreeMember& member : DescendantsOf(getpid(), 0)) {
      if (!member.zombie) {
        alive = true;
        if (kill(member.pid, SIGKILL) == 0) count(member.pid);
      }
      // Reaps dead children, which would otherwise stay as zombies. WNOHANG keeps a child that is
      // still dying from blocking the loop; a later round can collect it.
      if (member.parent == getpid()) waitpid(member.pid, nullptr, WNOHANG);
    }
    if (!alive) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return static_cast<int>(ended.size());
}

}  // namespace board
