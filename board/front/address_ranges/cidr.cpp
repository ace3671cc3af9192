/*
 * Parses range text into an address family, network-order bytes and a prefix length, then matches
 * socket addresses against it, whole bytes first and leftover bits last. Address bits beyond the
 * prefix are kept as written, since the match ignores them.
 */
#include "board/front/address_ranges/cidr.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace board {

std::optional<Cidr> ParseCidr(const std::string& text) {
  const size_t slash = text.find('/');
  const std::string address = text.substr(0, slash);
  Cidr range;
  if (inet_pton(AF_INET, address.c_str(), range.bytes.data()) == 1) {
    range.prefixBits = 32;
  } else if (inet_pton(AF_INET6, address.c_str(), range.bytes.data()) == 1) {
    range.v6 = true;
    range.prefixBits = 128;
  } else {
    return std::nullopt;
  }
  if (slash != std::string::npos) {
    const std::string bits = text.substr(slash + 1);
    if (bits.empty() || bits.size() > 3 ||
        bits.find_first_not_of("0123456789") != std::string::npos)
      return std::nullopt;
    const int value = std::stoi(bits);
    if (value > range.prefixBits) return std::nullopt;
    range.prefixBits = value;
  }
  return range;
}

bool CidrContains(const Cidr& range, const sockaddr* address) {
  const uint8_t* bytes = nullptr;
  bool v6 = false;
  if (address->sa_family == AF_INET) {
    bytes =
        reinterpret_cast<const uint8_t*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr);
  } else if (address->sa_family == AF_INET6) {
    const auto* in6 = &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    bytes = reinterpret_cast<const uint8_t*>(in6);
    v6 = !IN6_IS_ADDR_V4MAPPED(in6);
    // The IPv4 part is the last four of the sixteen bytes.
    if (!v6) bytes += 12;
  } else {
    return false;
  }
  if (v6 != range.v6) return false;
  const int full = range.prefixBits / 8;
  if (std::memcmp(bytes, range.bytes.data(), static_cast<size_t>(full)) != 0) return false;
  const int rest = range.prefixBits % 8;
  // Stopping here also keeps bytes[full] from reading past the address for /32 or /128.
  if (rest == 0) return true;
  const auto mask = static_cast<uint8_t>(0xFF << (8 - rest));
  return (bytes[full] & mask) == (range.bytes[full] & mask);
}

}  // namespace board
