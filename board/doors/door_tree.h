// Every process a door started, wherever it went: a cgroup of its own (cgroup v2) where the
// node may make one under its own cgroup (a delegated one: a systemd unit's Delegate=yes), and
// the node's descendants that started with the door or after (the node is their subreaper, so
// an orphan of the door's becomes the node's child, whatever session or group it made).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace board {

// One door's cgroup: made empty under the node's own, left (rmdir) when the door has ended.
class DoorCgroup {
 public:
  // A new cgroup `name` under this process's cgroup v2; null where there is no cgroup v2 or
  // this process may not make one there.
  static std::unique_ptr<DoorCgroup> Make(const std::string& name);
  DoorCgroup(const DoorCgroup&) = delete;
  DoorCgroup& operator=(const DoorCgroup&) = delete;
  ~DoorCgroup();

  const std::filesystem::path& path() const { return path_; }
  // Its cgroup.procs, open for writing: a child writes "0" there to go in.
  int procsFd() const { return procs_; }
  // The processes in it now.
  std::vector<pid_t> members() const;
  // Ends every process in it at once (cgroup.kill), else KILL to each member.
  void killAll() const;

 private:
  DoorCgroup(std::filesystem::path path, int procs) : path_(std::move(path)), procs_(procs) {}
  std::filesystem::path path_;
  int procs_ = -1;
};

// The start of the name of every door cgroup whose node is a child of `server`.
std::string DoorCgroupPrefix(pid_t server);

// The cgroup v2 directory of this process, or an empty path where there is none.
std::filesystem::path OwnCgroup();

// When `pid` started, in clock ticks since boot (0 when it is gone).
uint64_t StartTicks(pid_t pid);

struct TreeMember {
  pid_t pid = 0;
  pid_t parent = 0;
  bool zombie = false;
};
// The descendants of `ancestor` (not itself) that started at `sinceTicks` or later, from /proc.
std::vector<TreeMember> DescendantsOf(pid_t ancestor, uint64_t sinceTicks);

// Ends what is left of the door cgroups of this process's nodes (a node that was killed leaves
// them) and every descendant of this process: a server's last act. Returns how many
// processes were ended.
int EndLeftoverDoors();

}  // namespace board
