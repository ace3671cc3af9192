// Address ranges in CIDR form ("10.0.0.0/8", "2001:db8::/32", or one address), for the load
// balancers that may send a PROXY header.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

struct sockaddr;

namespace board {

struct Cidr {
  bool v6 = false;
  std::array<uint8_t, 16> bytes = {};
  int prefixBits = 0;
};

// None when `text` is not a numeric address with an optional /BITS in range.
std::optional<Cidr> ParseCidr(const std::string& text);
// An IPv4 address mapped into IPv6 (::ffff:a.b.c.d) counts as the IPv4 address.
bool CidrContains(const Cidr& range, const sockaddr* address);

}  // namespace board
