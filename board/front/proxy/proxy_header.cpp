/*
 * Works out from a connection's first bytes which header form they open with, and parses that form
 * into a status, a length and perhaps a source. ParseProxyHeader compares what has arrived with
 * both openings, so a partial match asks for more bytes while a mismatch is refused at once.
 * Nothing is remembered between calls, so each call needs the bytes from the very start of the
 * connection.
 */
#include "board/front/proxy/proxy_header.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace board {

namespace {

constexpr std::array<uint8_t, 12> kV2Signature = {0x0D, 0x0A, 0x0D, 0x0A, 0x00, 0x0D,
                                                  0x0A, 0x51, 0x55, 0x49, 0x54, 0x0A};
constexpr std::string_view kV1Prefix = "PROXY ";
constexpr size_t kV1MaxBytes = 107;  // the longest version 1 line, CR LF included
constexpr size_t kV2FixedBytes = 16;

using Status = ProxyHeader::Status;

// Compares only as many bytes as both sides have: a short input that agrees so far matches, and so
// does an empty one. Callers therefore check the size separately.
bool HasPrefix(std::span<const uint8_t> bytes, std::span<const uint8_t> prefix) {
  const size_t n = std::min(bytes.size(), prefix.size());
  return std::equal(prefix.begin(), prefix.begin() + static_cast<std::ptrdiff_t>(n), bytes.begin());
}

std::span<const uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string Join(const std::string& address, unsigned port, bool v6) {
  return (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

// A numeric address of the family, written back in its usual form.
std::optional<std::string> Address(int family, const std::string& text) {
  uint8_t binary[16] = {};
  if (inet_pton(family, text.c_str(), binary) != 1) return std::nullopt;
  char out[INET6_ADDRSTRLEN] = {};
  if (!inet_ntop(family, binary, out, sizeof out)) return std::nullopt;
  return std::string(out);
}

// Five digits at most keep the value under 100000, so it cannot overflow before the range check.
// "0" passes, "080" does not.
std::optional<unsigned> Port(std::string_view text) {
  if (text.empty() || text.size() > 5 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 65535) return std::nullopt;
  return value;
}

// "PROXY TCP4 SRC DST SPORT DPORT\r\n", "PROXY TCP6 ...", or "PROXY UNKNOWN ...\r\n".
ProxyHeader ParseV1(std::span<const uint8_t> bytes) {
  ProxyHeader header;
  // The signature's first two bytes are CR LF and serve here as the search pattern.
  const auto end = std::search(bytes.begin(), bytes.end(), kV2Signature.begin(),
                               kV2Signature.begin() + 2);  // CR LF
  if (end == bytes.end()) {
    // With 107 bytes and no line end, no further byte can make the line short enough.
    header.status = bytes.size() >= kV1MaxBytes ? Status::Invalid : Status::NeedMore;
    return header;
  }
  const auto length = static_cast<size_t>(end - bytes.begin()) + 2;
  if (length > kV1MaxBytes) {
    header.status = Status::Invalid;
    return header;
  }
  // The prefix has already matched and holds no CR, so `end` cannot lie before this start.
  const std::string line(bytes.begin() + static_cast<std::ptrdiff_t>(kV1Prefix.size()), end);
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t space = line.find(' ', start);
    // Two spaces in a row give an empty field, so a TCP line with doubled spaces fails the count
    // of five below.
    fields.push_back(line.substr(start, space - start));
    if (space == std::string::npos) break;
    start = space + 1;
  }
  // Set in advance, so that each bare return below refuses the header.
  header.status = Status::Invalid;
  if (!fields.empty() && fields[0] == "UNKNOWN") {
    header.status = Status::Done;
    header.length = length;
    return header;
  }
  if (fields.size() != 5 || (fields[0] != "TCP4" && fields[0] != "TCP6")) return header;
  const bool v6 = fields[0] == "TCP6";
  const int family = v6 ? AF_INET6 : AF_INET;
  const auto source = Address(family, fields[1]);
  const auto destination = Address(family, fields[2]);
  const auto sourcePort = Port(fields[3]);
  const auto destinationPort = Port(fields[4]);
  if (!source || !destination || !sourcePort || !destinationPort) return header;
  header.status = Status::Done;
  header.length = length;
  header.source = Join(*source, *sourcePort, v6);
  return header;
}

ProxyHeader ParseV2(std::span<const uint8_t> bytes) {
  ProxyHeader header;
  if (bytes.size() < kV2FixedBytes) return header;
  const uint8_t versionCommand = bytes[12];
  const uint8_t familyProtocol = bytes[13];
  // Bytes 14 and 15 give the size of what follows, high byte first: 0x00 0x0C makes 16 + 12 = 28.
  const size_t length = kV2FixedBytes + (static_cast<size_t>(bytes[14]) << 8 | bytes[15]);
  header.status = Status::Invalid;
  if ((versionCommand >> 4) != 2 || (versionCommand & 0x0F) > 1) return header;
  // Tested before asking for more, so that an oversized claim is refused without waiting for its
  // bytes.
  if (length > kMaxProxyHeaderBytes) return header;
  if (bytes.size() < length) {
    header.status = Status::NeedMore;
    return header;
  }
  // Set for a refused header too, so `length` means something only with Done.
  header.length = length;
  const bool local = (versionCommand & 0x0F) == 0;
  const auto body = bytes.subspan(kV2FixedBytes, length - kV2FixedBytes);
  const uint8_t family = familyProtocol >> 4;
  const uint8_t protocol = familyProtocol & 0x0F;
  if (local || family == 0 || family == 3) {  // no caller named: health checks, local sockets
    header.status = Status::Done;
    return header;
  }
  if (protocol != 1) return header;  // a stream is all a caller's line can be
  const int af = family == 1 ? AF_INET : AF_INET6;
  const size_t addressBytes = family == 1 ? 4 : 16;
  // Two addresses and two ports take 12 bytes for IPv4 and 36 for IPv6. Anything after them is
  // left unread but counted in `length`.
  if (family > 2 || body.size() < 2 * addressBytes + 4) return header;
  char text[INET6_ADDRSTRLEN] = {};
  if (!inet_ntop(af, body.data(), text, sizeof text)) return header;
  // The source port follows both addresses, at body offset 8 for IPv4 or 32 for IPv6; 0x1F 0x90
  // reads as 8080.
  const unsigned port =
      static_cast<unsigned>(body[2 * addressBytes]) << 8 | body[2 * addressBytes + 1];
  header.status = Status::Done;
  header.source = Join(text, port, family == 2);
  return header;
}

}  // namespace

ProxyHeader ParseProxyHeader(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return {};
  if (HasPrefix(bytes, kV2Signature)) {
    if (bytes.size() < kV2Signature.size()) return {};
    return ParseV2(bytes);
  }
  if (HasPrefix(bytes, AsBytes(kV1Prefix))) {
    if (bytes.size() < kV1Prefix.size()) return {};
    return ParseV1(bytes);
  }
  return {Status::Invalid, 0, std::nullopt};
}

bool StartsLikeProxyHeader(std::span<const uint8_t> bytes) {
  constexpr size_t kEnough = 6;  // "PROXY " or the signature's first six bytes
  // False here can also mean too few bytes to tell.
  if (bytes.size() < kEnough) return false;
  return HasPrefix(bytes.first(kEnough), AsBytes(kV1Prefix)) ||
         HasPrefix(bytes.first(kEnough), kV2Signature);
}

}  // namespace board
