// The PROXY protocol header (versions 1 and 2) that a load balancer puts before a caller's
// bytes to give the caller's address. A pure parser over the bytes received so far.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace board {

// A version 2 header with more bytes than this is refused (addresses take 36; the rest would be
// extensions, which are skipped).
inline constexpr size_t kMaxProxyHeaderBytes = 1024;

struct ProxyHeader {
  enum class Status { NeedMore, Invalid, Done };
  Status status = Status::NeedMore;
  size_t length = 0;  // Done: the header's bytes; the caller's own start after them
  // Done: the caller's address, "ADDRESS:PORT" numeric (IPv6 in brackets); none for a header
  // that names no caller (v1 UNKNOWN, v2 LOCAL or an unspecified family): the connection's own
  // address holds.
  std::optional<std::string> source;
};

// Reads a header at the start of `bytes`, the connection's first bytes so far.
ProxyHeader ParseProxyHeader(std::span<const uint8_t> bytes);

// The bytes begin as a PROXY header of either version does (for refusing one from a peer that
// is not trusted to send it).
bool StartsLikeProxyHeader(std::span<const uint8_t> bytes);

}  // namespace board
