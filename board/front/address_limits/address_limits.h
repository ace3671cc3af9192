// Limits per caller address: nodes held at once, and connections in a window of time, over
// which the address is refused for a while (a ban). Time enters as an argument.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace board {

struct AddressLimitSettings {
  int perAddress = 2;     // nodes at once; 0: no limit
  int connectLimit = 10;  // connections per window; 0: no limit
  int64_t connectWindowMs = 60000;
  int64_t banMs = 600000;           // refused this long after going over; 0: only while over
  size_t trackedAddresses = 65536;  // the table is pruned of idle addresses beyond this
  // An IPv6 caller is counted by its network of this many leading bits: one host's /64 holds
  // more addresses than any table. 128: every address apart.
  int v6PrefixBits = 64;
};

enum class Admission { Admit, PerAddress, Banned };

// What the limits count an address (without its port) as: an IPv4 address as it is (also one
// mapped into IPv6), an IPv6 address as its network of `v6PrefixBits` ("2001:db8:1:2::/64"),
// anything else as it is.
std::string LimitKey(const std::string& address, int v6PrefixBits);

class AddressLimits {
 public:
  explicit AddressLimits(AddressLimitSettings settings) : settings_(settings) {}

  // A connection from `address` (without its port) at `nowMs`: counts it, and says whether it
  // may have a node. Every connection counts, refused ones too. The same as count, then seat.
  Admission admit(const std::string& address, int64_t nowMs);
  // The two halves of admit, for a connection that is a caller only once it has said what it
  // wants (a web request): counting it against the rate (Banned or Admit), and later, whether
  // its address may hold one more node (PerAddress or Admit).
  Admission count(const std::string& address, int64_t nowMs);
  Admission seat(const std::string& address) const;
  // A node for `address` started or ended.
  void nodeStarted(const std::string& address);
  void nodeEnded(const std::string& address);
  size_t tracked() const { return entries_.size(); }

 private:
  struct Entry {
    std::vector<int64_t> connects;  // times within the window, oldest first (at most limit + 1)
    int64_t bannedUntilMs = 0;
    int nodes = 0;
  };
  void prune(int64_t nowMs);
  std::string key(const std::string& address) const {
    return LimitKey(address, settings_.v6PrefixBits);
  }

  AddressLimitSettings settings_;
  std::unordered_map<std::string, Entry> entries_;
};

// The address of "ADDRESS:PORT" or "[ADDRESS]:PORT", without brackets.
std::string AddressOf(const std::string& peer);

}  // namespace board
