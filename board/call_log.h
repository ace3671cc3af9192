// The host calls a module made, in order, for reports and tests.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace board {

struct HostCall {
  std::string name;  // print, gotoxy, setcolor, putchar, hook, editmode
  std::vector<std::variant<int, std::string>> args;
  bool operator==(const HostCall&) const = default;
};

class CallLog {
 public:
  void enable(bool on) { enabled_ = on; }
  bool enabled() const { return enabled_; }
  void add(HostCall call) {
    if (enabled_) calls_.push_back(std::move(call));
  }
  const std::vector<HostCall>& calls() const { return calls_; }
  void clear() { calls_.clear(); }

 private:
  bool enabled_ = false;
  std::vector<HostCall> calls_;
};

}  // namespace board
