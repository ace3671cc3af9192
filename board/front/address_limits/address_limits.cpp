/*
 * Decides whether a calling address is let in, from a table that holds its recent connects, its
 * ban and its running nodes. A call is counted first and the node limit is looked at only if that
 * passes, so callers refused for their nodes still use up connects. Admission does not raise the
 * node count: nodeStarted and nodeEnded do the counting and have to be called in pairs with the
 * same address.
 */
#include "board/front/address_limits/address_limits.h"

#include <arpa/inet.h>

#include <algorithm>

namespace board {

Admission AddressLimits::admit(const std::string& address, int64_t nowMs) {
  const Admission counted = count(address, nowMs);
  return counted == Admission::Admit ? seat(address) : counted;
}

Admission AddressLimits::count(const std::string& address, int64_t nowMs) {
  // Pruning comes before the lookup, as it could otherwise erase the entry that the reference
  // below points to.
  if (entries_.size() >= settings_.trackedAddresses) prune(nowMs);
  Entry& entry = entries_[key(address)];
  if (nowMs < entry.bannedUntilMs) return Admission::Banned;
  if (settings_.connectLimit > 0) {
    auto& times = entry.connects;
    const int64_t since = nowMs - settings_.connectWindowMs;
    // Times are stored oldest first, so all before the first one inside the window go. With a
    // window of 60000 at 100000, 40000 is dropped and 40001 stays.
    times.erase(times.begin(),
                std::find_if(times.begin(), times.end(), [since](int64_t t) { return t > since; }));
    times.push_back(nowMs);
    // This call is already in the list: with a limit of 3, the fourth within the window is
    // refused.
    if (times.size() > static_cast<size_t>(settings_.connectLimit)) {
      if (settings_.banMs > 0) {
        // The ban is the penalty: after it the address starts again with a clean count.
        entry.bannedUntilMs = nowMs + settings_.banMs;
        times.clear();
      } else {
        times.erase(times.begin());  // without a ban, refused for as long as it stays over
      }
      return Admission::Banned;
    }
  }
  return Admission::Admit;
}

Admission AddressLimits::seat(const std::string& address) const {
  // Uses find so that a mere question adds no entry; an unknown address has no nodes.
  const auto it = entries_.find(key(address));
  const int nodes = it == entries_.end() ? 0 : it->second.nodes;
  if (settings_.perAddress > 0 && nodes >= settings_.perAddress) return Admission::PerAddress;
  return Admission::Admit;
}

void AddressLimits::nodeStarted(const std::string& address) {
  ++entries_[key(address)].nodes;
}

void AddressLimits::nodeEnded(const std::string& address) {
  const auto it = entries_.find(key(address));
  if (it != entries_.end() && it->second.nodes > 0) --it->second.nodes;
}

void AddressLimits::prune(int64_t nowMs) {
  const int64_t since = nowMs - settings_.connectWindowMs;
  // An entry with a node or a running ban must stay, or the count would be lost or the ban lifted
  // early.
  const auto idle = [nowMs](const Entry& entry) {
    return entry.nodes == 0 && nowMs >= entry.bannedUntilMs;
  };
  std::erase_if(entries_, [&](const auto& item) {
    const Entry& entry = item.second;
    return idle(entry) && (entry.connects.empty() || entry.connects.back() <= since);
  });
  // Still full (more addresses called within the window than the table holds): their counts
  // go, so the table stays bounded by the addresses that hold a node or are banned.
  if (entries_.size() >= settings_.trackedAddresses)
    std::erase_if(entries_, [&](const auto& item) { return idle(item.second); });
}

std::string AddressOf(const std::string& peer) {
  // A bracketed IPv6 address is full of colons, so it is cut at the bracket and not at a colon.
  if (!peer.empty() && peer.front() == '[') {
    const size_t close = peer.find(']');
    return close == std::string::npos ? peer : peer.substr(1, close - 1);
  }
  const size_t colon = peer.rfind(':');
  return colon == std::string::npos ? peer : peer.substr(0, colon);
}

std::string LimitKey(const std::string& address, int v6PrefixBits) {
  unsigned char bytes[16];
  if (inet_pton(AF_INET6, address.c_str(), bytes) != 1) return address;
  // An IPv4 caller on an IPv6 socket gets the same key as on an IPv4 one.
  const bool mapped = std::all_of(bytes, bytes + 10, [](unsigned char b) { return b == 0; }) &&
                      bytes[10] == 0xFF && bytes[11] == 0xFF;
  char text[INET6_ADDRSTRLEN];
  if (mapped) return inet_ntop(AF_INET, bytes + 12, text, sizeof text);
  const int bits = std::clamp(v6PrefixBits, 0, 128);
  for (int i = 0; i < 16; ++i) {
    const int keep = std::clamp(bits - i * 8, 0, 8);
    // With 60 bits, byte 7 keeps 4: 0xFF00 >> 4 is 0x0FF0, whose low byte 0xF0 is the mask.
    bytes[i] &= static_cast<unsigned char>(0xFF00 >> keep);
  }
  return std::string(inet_ntop(AF_INET6, bytes, text, sizeof text)) + "/" + std::to_string(bits);
}

}  // namespace board
