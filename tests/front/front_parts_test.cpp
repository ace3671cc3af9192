// The front door's pure parts: log lines and refusal summaries, PROXY headers, address ranges,
// limits per address, penalties for failed logins.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/front/address_limits/address_limits.h"
#include "board/front/address_ranges/cidr.h"
#include "board/front/proxy/proxy_header.h"
#include "board/log/event_log.h"
#include "board/log/refusal_log.h"
#include "board/login/login_penalties.h"

namespace {

using board::Admission;
using Status = board::ProxyHeader::Status;

std::vector<uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

TEST(LogLine, ValuesNeverForgeAFieldOrALine) {
  // An empty value, or one with a space, an equals sign, a control byte or a byte above 0x7F, goes
  // out in quotes. Inside them a quote or backslash gets a backslash before it, and control and
  // high bytes become \x and two hex digits, so a line feed in a value is written as the four
  // characters \x0a.
  struct Case {
    const char* name;
    std::string value;
    const char* field;
  } cases[] = {
      {"a plain word", "127.0.0.1:23", "k=127.0.0.1:23"},
      {"an IPv6 peer", "[::1]:23", "k=[::1]:23"},
      {"empty", "", "k=\"\""},
      {"a space", "Joe Bloggs", "k=\"Joe Bloggs\""},
      {"a forged field", "x reason=quit", "k=\"x reason=quit\""},
      {"an equals sign", "a=b", "k=\"a=b\""},
      {"quotes and backslashes", "a\"b\\c", "k=\"a\\\"b\\\\c\""},
      {"a forged line", "x\nevent=login user=sysop", "k=\"x\\x0aevent=login user=sysop\""},
      {"CR, ESC and DEL", "\r\x1b[2J\x7f", "k=\"\\x0d\\x1b[2J\\x7f\""},
      {"bytes above 0x7F", "\xc3\xa9", "k=\"\\xc3\\xa9\""},
  };
  for (const auto& c : cases) {
    const std::string text = board::LogLine("x").add("k", c.value).text();
    EXPECT_EQ(text, std::string("event=x ") + c.field + "\n") << "case " << c.name;
    // The first line feed found is also the last character, so one call gives exactly one line
    // whatever the value holds.
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "case " << c.name;
  }
  // Fields come out in the order they were added, and addSeconds keeps one decimal: 12.34 is
  // written as 12.3.
  EXPECT_EQ(board::LogLine("disconnect")
                .add("node", 3)
                .add("reason", "idle")
                .addSeconds("seconds", 12.34)
                .add("bytes_in", uint64_t{5})
                .text(),
            "event=disconnect node=3 reason=idle seconds=12.3 bytes_in=5\n");
}

// Builds a version 2 header: the 12-byte signature, version 2 in the high half of byte 12 with the
// command in the low half, the family byte, then the body length in two bytes, high byte first.
// The length is taken from `body`, so a case with a bad body still announces its size truthfully.
// The whole is 16 bytes plus the body.
std::vector<uint8_t> V2(uint8_t command, uint8_t family, std::vector<uint8_t> body) {
  std::vector<uint8_t> out = {0x0D,
                              0x0A,
                              0x0D,
                              0x0A,
                              0x00,
                              0x0D,
                              0x0A,
                              0x51,
                              0x55,
                              0x49,
                              0x54,
                              0x0A,
                              static_cast<uint8_t>(0x20 | command),
                              family,
                              static_cast<uint8_t>(body.size() >> 8),
                              static_cast<uint8_t>(body.size() & 0xFF)};
  for (const uint8_t byte : body) out.push_back(byte);
  return out;
}

TEST(ProxyHeader, VersionsOneAndTwo) {
  // Source address, destination address, source port, destination port. The ports have their high
  // byte first: 0x15 0xB3 is 5555.
  const std::vector<uint8_t> v4Body = {203, 0, 113, 7, 10, 0, 0, 1, 0x15, 0xB3, 0, 23};
  std::vector<uint8_t> v6Body(36, 0);
  // The source 2001:db8::9 fills bytes 0 to 15 and the destination, left as zeros, bytes 16 to 31.
  // The source port is at 32: 0x04 0x00 is 1024.
  v6Body[0] = 0x20, v6Body[1] = 0x01, v6Body[2] = 0x0d, v6Body[3] = 0xb8, v6Body[15] = 9;
  v6Body[32] = 0x04, v6Body[33] = 0x00;
  std::vector<uint8_t> withTlv = v4Body;
  // One type byte, two length bytes and one byte of value. These four count towards the header's
  // length, 16 + 12 + 4 = 32, but must not change the source that is read.
  withTlv.insert(withTlv.end(), {0x04, 0x00, 0x01, 0x00});  // a NOOP extension
  const std::vector<uint8_t> full = V2(1, 0x11, v4Body);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    Status status;
    // The bytes the header itself takes, its CR LF included, which tells where the caller's own
    // data starts. In the first case that is 41, and the "abc" after it is not counted.
    size_t length;
    // Empty for a complete header that names no caller: UNKNOWN in version 1, LOCAL and UNSPEC in
    // version 2. That is a valid result, unlike Invalid.
    std::optional<std::string> source;
  } cases[] = {
      {"v1 TCP4", Bytes("PROXY TCP4 203.0.113.7 10.0.0.1 5555 23\r\nabc"), Status::Done, 41,
       "203.0.113.7:5555"},
      {"v1 TCP6", Bytes("PROXY TCP6 2001:db8::9 2001:db8::1 1024 23\r\n"), Status::Done, 44,
       "[2001:db8::9]:1024"},
      {"v1 UNKNOWN", Bytes("PROXY UNKNOWN\r\n"), Status::Done, 15, std::nullopt},
      {"v1 half", Bytes("PROXY TCP4 203.0.113.7 10.0"), Status::NeedMore, 0, std::nullopt},
      {"v1 prefix only", Bytes("PRO"), Status::NeedMore, 0, std::nullopt},
      {"v1 no end in 107 bytes", Bytes("PROXY TCP4 " + std::string(100, '1')), Status::Invalid, 0,
       std::nullopt},
      {"v1 bad address", Bytes("PROXY TCP4 203.0.113.999 10.0.0.1 5555 23\r\n"), Status::Invalid, 0,
       std::nullopt},
      {"v1 family mismatch", Bytes("PROXY TCP4 ::1 10.0.0.1 5555 23\r\n"), Status::Invalid, 0,
       std::nullopt},
      {"v1 port too big", Bytes("PROXY TCP4 1.2.3.4 10.0.0.1 65536 23\r\n"), Status::Invalid, 0,
       std::nullopt},
      {"v1 a forged line in a field", Bytes("PROXY TCP4 1.2.3.4\n 10.0.0.1 1 23\r\n"),
       Status::Invalid, 0, std::nullopt},
      {"v1 extra field", Bytes("PROXY TCP4 1.2.3.4 10.0.0.1 1 23 9\r\n"), Status::Invalid, 0,
       std::nullopt},
      {"v2 TCP over IPv4", full, Status::Done, 28, "203.0.113.7:5555"},
      {"v2 TCP over IPv6", V2(1, 0x21, v6Body), Status::Done, 52, "[2001:db8::9]:1024"},
      {"v2 with an extension", V2(1, 0x11, withTlv), Status::Done, 32, "203.0.113.7:5555"},
      {"v2 LOCAL", V2(0, 0x00, {}), Status::Done, 16, std::nullopt},
      {"v2 UNSPEC", V2(1, 0x00, {}), Status::Done, 16, std::nullopt},
      {"v2 half the addresses",
       {full.begin(), full.begin() + 20},
       Status::NeedMore,
       0,
       std::nullopt},
      {"v2 signature only", {full.begin(), full.begin() + 12}, Status::NeedMore, 0, std::nullopt},
      {"v2 short body", V2(1, 0x11, {1, 2, 3}), Status::Invalid, 0, std::nullopt},
      {"v2 UDP", V2(1, 0x12, v4Body), Status::Invalid, 0, std::nullopt},
      {"v2 version 1 byte",
       [&] {
         auto b = full;
         // Byte 12 was 0x21, version 2 with command 1. Only the version half changes, so the
         // refusal can come from nothing else.
         b[12] = 0x11;
         return b;
       }(),
       Status::Invalid, 0, std::nullopt},
      {"v2 unknown command", V2(2, 0x11, v4Body), Status::Invalid, 0, std::nullopt},
      {"v2 too long", V2(1, 0x11, std::vector<uint8_t>(2000, 0)), Status::Invalid, 0, std::nullopt},
      {"telnet bytes", {0xFF, 0xFD, 0x01}, Status::Invalid, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    const board::ProxyHeader header = board::ParseProxyHeader(c.bytes);
    EXPECT_EQ(header.status, c.status) << "case " << c.name;
    // Length and source are compared for complete headers only; the 0 and nullopt in the other
    // rows are fillers.
    if (c.status != Status::Done) continue;
    EXPECT_EQ(header.length, c.length) << "case " << c.name;
    EXPECT_EQ(header.source, c.source) << "case " << c.name;
  }
  EXPECT_TRUE(board::StartsLikeProxyHeader(Bytes("PROXY TCP4 1.2.3.4")));
  EXPECT_TRUE(board::StartsLikeProxyHeader(full));
  // Four letters are too few for a yes here, while ParseProxyHeader answers NeedMore to a prefix
  // as short as "PRO". A false from this function on short input therefore does not mean that no
  // header is coming.
  EXPECT_FALSE(board::StartsLikeProxyHeader(Bytes("PROX")));
  EXPECT_FALSE(board::StartsLikeProxyHeader(Bytes("\r\nhello")));
}

// `text` has to be a numeric IPv6 address, as inet_pton looks up no names. The port stays 0, since
// the ranges compare addresses only.
sockaddr_in6 Address6(const char* text) {
  sockaddr_in6 address = {};
  address.sin6_family = AF_INET6;
  inet_pton(AF_INET6, text, &address.sin6_addr);
  return address;
}

TEST(Cidr, RangesAndAddresses) {
  sockaddr_in v4 = {};
  v4.sin_family = AF_INET;
  inet_pton(AF_INET, "10.1.2.3", &v4.sin_addr);
  const sockaddr_in6 v6 = Address6("2001:db8::5");
  const sockaddr_in6 mapped = Address6("::ffff:10.1.2.3");
  struct Case {
    const char* range;
    bool v4, v6, mapped;
  } cases[] = {
      {"10.0.0.0/8", true, false, true},      {"10.1.2.3", true, false, true},
      {"10.1.2.4/32", false, false, false},   {"10.1.2.0/23", true, false, true},
      {"0.0.0.0/0", true, false, true},       {"2001:db8::/32", false, true, false},
      {"2001:db9::/32", false, false, false}, {"::/0", false, true, false},
  };
  for (const auto& c : cases) {
    const auto range = board::ParseCidr(c.range);
    ASSERT_TRUE(range) << c.range;
    EXPECT_EQ(board::CidrContains(*range, reinterpret_cast<const sockaddr*>(&v4)), c.v4) << c.range;
    EXPECT_EQ(board::CidrContains(*range, reinterpret_cast<const sockaddr*>(&v6)), c.v6) << c.range;
    EXPECT_EQ(board::CidrContains(*range, reinterpret_cast<const sockaddr*>(&mapped)), c.mapped)
        << c.range;
  }
  // The prefix may be at most 32 for IPv4 and 128 for IPv6, and a slash must have a number after
  // it. Host names and addresses with parts left out are refused, not guessed at.
  for (const char* bad : {"", "10.0.0.0/33", "::/129", "10.0.0.0/", "10.0.0.0/x", "host", "1.2.3"})
    EXPECT_FALSE(board::ParseCidr(bad)) << bad;
}

TEST(AddressLimits, NodesAtOnceConnectionsAndBans) {
  board::AddressLimits limits(
      {.perAddress = 2, .connectLimit = 3, .connectWindowMs = 1000, .banMs = 5000});
  // For "a" the tries at 0, 10 and 20 fill the limit of 3, the one refused for its nodes included,
  // so the try at 40 starts a ban until 5040. Tries during the ban do not count afterwards: if the
  // one at 5039 did, the one at 5200 would be the fourth in its window and not the third.
  struct Step {
    const char* name;
    int64_t atMs;
    const char* address;
    Admission expected;
    int started = 0;  // nodes that then start (+) or end (-) for the address
  } steps[] = {
      {"first", 0, "a", Admission::Admit, 1},
      {"second", 10, "a", Admission::Admit, 1},
      {"a third node at once", 20, "a", Admission::PerAddress},
      {"another address", 30, "b", Admission::Admit},
      {"over the rate: banned", 40, "a", Admission::Banned},
      {"still banned, nodes or not", 900, "a", Admission::Banned, -2},
      {"the other address goes on", 950, "b", Admission::Admit},
      {"the ban lasts its time", 5039, "a", Admission::Banned},
      {"after the ban", 5040, "a", Admission::Admit},
      {"two more in the window", 5100, "a", Admission::Admit},
      {"the third in the window", 5200, "a", Admission::Admit},
      {"the fourth is over", 5300, "a", Admission::Banned},
  };
  for (const auto& s : steps) {
    // The answer is checked before the step's nodes start or end, so a change in `started` first
    // shows in a later step.
    EXPECT_EQ(limits.admit(s.address, s.atMs), s.expected) << "step " << s.name;
    for (int i = 0; i < s.started; ++i) limits.nodeStarted(s.address);
    for (int i = 0; i > s.started; --i) limits.nodeEnded(s.address);
  }
}

// A web connection is counted when it comes and seated when it has asked for something: the
// two halves each check only their own limit.
TEST(AddressLimits, CountingAndSeatingApart) {
  board::AddressLimits limits(
      {.perAddress = 1, .connectLimit = 2, .connectWindowMs = 1000, .banMs = 0});
  EXPECT_EQ(limits.seat("a"), Admission::Admit);  // an address never seen
  EXPECT_EQ(limits.count("a", 0), Admission::Admit);
  limits.nodeStarted("a");
  EXPECT_EQ(limits.seat("a"), Admission::PerAddress);
  EXPECT_EQ(limits.count("a", 10), Admission::Admit);  // the node does not count as a connection
  // Banned is also the answer to an address that is merely over the rate: banMs is 0 here, so no
  // ban follows.
  EXPECT_EQ(limits.count("a", 20), Admission::Banned);
  EXPECT_EQ(limits.seat("a"), Admission::PerAddress);  // nor the rate as a node
  limits.nodeEnded("a");
  EXPECT_EQ(limits.seat("a"), Admission::Admit);
}

TEST(AddressLimits, ZeroTurnsALimitOffAndTheTableStaysBounded) {
  board::AddressLimits open({.perAddress = 0, .connectLimit = 0});
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(open.admit("a", i), Admission::Admit);
    open.nodeStarted("a");
  }
  // Without a ban, an address over the rate is refused only while it is over.
  board::AddressLimits noBan(
      {.perAddress = 0, .connectLimit = 2, .connectWindowMs = 100, .banMs = 0});
  EXPECT_EQ(noBan.admit("a", 0), Admission::Admit);
  EXPECT_EQ(noBan.admit("a", 10), Admission::Admit);
  EXPECT_EQ(noBan.admit("a", 20), Admission::Banned);
  // By now the tries at 0 and 10 are more than 100 ms old. Even if the refused one at 20 still
  // counts, this is only the second in the window.
  EXPECT_EQ(noBan.admit("a", 111), Admission::Admit);

  board::AddressLimits many({.connectWindowMs = 1000, .trackedAddresses = 64});
  // Each address comes a whole window after the one before, so the old entries have run out and
  // can be dropped.
  for (int i = 0; i < 10000; ++i) many.admit("addr" + std::to_string(i), int64_t{i} * 1000);
  // One entry more than trackedAddresses is allowed for.
  EXPECT_LE(many.tracked(), 65u);
  // Addresses that all come within one window (a flood from many addresses) do not grow it
  // either; one that holds a node keeps its count.
  board::AddressLimits flood({.perAddress = 1, .connectWindowMs = 60000, .trackedAddresses = 64});
  flood.admit("holder", 0);
  flood.nodeStarted("holder");
  for (int i = 0; i < 10000; ++i) flood.admit("addr" + std::to_string(i), i);
  EXPECT_LE(flood.tracked(), 65u);
  // A new entry for "holder" would have no nodes and answer Admit, so PerAddress proves that the
  // flood did not push the old one out.
  EXPECT_EQ(flood.admit("holder", 10000), Admission::PerAddress);
}

// The port goes, and so do the brackets round an IPv6 address, whose own colons must not be taken
// for the port's. Text without a port comes back as it is.
TEST(AddressLimits, AddressOfAPeer) {
  EXPECT_EQ(board::AddressOf("127.0.0.1:23"), "127.0.0.1");
  EXPECT_EQ(board::AddressOf("[2001:db8::1]:23"), "2001:db8::1");
  EXPECT_EQ(board::AddressOf("unknown"), "unknown");
}

// One /64 is one caller to the limits: a host that owns it cannot pass them by changing address.
TEST(AddressLimits, IPv6CallersCountByTheirNetwork) {
  struct Case {
    const char* name;
    const char* address;
    // How many leading bits of an IPv6 address make its key. IPv4 addresses, mapped ones too,
    // ignore it and count singly.
    int bits;
    // The key is the address with the bits past the prefix set to zero, then the prefix length.
    // With 60 bits, 48 fill three groups and 12 are left for the fourth, so 02ff becomes 02f0.
    // Text that is no address is its own key.
    const char* key;
  } cases[] = {
      {"IPv4 as it is", "198.51.100.4", 64, "198.51.100.4"},
      {"IPv4 mapped into IPv6", "::ffff:198.51.100.4", 64, "198.51.100.4"},
      {"a /64", "2001:db8:1:2:aaaa:bbbb:cccc:dddd", 64, "2001:db8:1:2::/64"},
      {"a /48", "2001:db8:1:2:aaaa::1", 48, "2001:db8:1::/48"},
      {"a prefix inside a group", "2001:db8:1:2ff::1", 60, "2001:db8:1:2f0::/60"},
      {"every address apart", "2001:db8::7", 128, "2001:db8::7/128"},
      {"loopback", "::1", 64, "::/64"},
      {"not an address", "unknown", 64, "unknown"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(board::LimitKey(c.address, c.bits), c.key) << "case " << c.name;

  // The prefix length is left at its default, which the steps below show to be 64. The network
  // 2001:db8:1:2 comes at 0, 1, 3 and 4, and the try from 2001:db8:1:3 at 2 does not count against
  // it.
  board::AddressLimits limits({.perAddress = 1, .connectLimit = 3, .connectWindowMs = 1000});
  EXPECT_EQ(limits.admit("2001:db8:1:2::1", 0), Admission::Admit);
  limits.nodeStarted("2001:db8:1:2::1");
  EXPECT_EQ(limits.admit("2001:db8:1:2::2", 1), Admission::PerAddress);  // the same /64
  EXPECT_EQ(limits.admit("2001:db8:1:3::1", 2), Admission::Admit);       // the next /64
  EXPECT_EQ(limits.admit("2001:db8:1:2:ffff::9", 3), Admission::PerAddress);
  EXPECT_EQ(limits.admit("2001:db8:1:2::abcd", 4), Admission::Banned);  // the fourth in the window
  limits.nodeEnded("2001:db8:1:2::7");  // any address of it ends its node
  EXPECT_EQ(limits.seat("2001:db8:1:2::1"), Admission::Admit);
}

TEST(RefusalLog, AFloodIsOneLineAndASummaryPerAddressAndWindow) {
  // A window of 1000 ms and room for 3 addresses. The first refusal of an address opens its window
  // and hands back the line to log; later ones in that window are only counted.
  board::RefusalLog log(1000, 3);
  const auto line = [](const char* peer) {
    return board::LogLine("refused").add("peer", peer).add("reason", "busy");
  };
  ASSERT_TRUE(log.refused("a", "busy", line("a:1"), 0));
  // Every fifth refusal is "busy", which makes 100 of them against 400 "banned". All come between
  // 1 and 500 ms, inside the window opened at 0.
  for (int i = 0; i < 500; ++i)
    EXPECT_FALSE(log.refused("a", i % 5 ? "banned" : "busy", line("a:2"), 1 + i))
        << "refusal " << i;
  ASSERT_TRUE(log.refused("b", "busy", line("b:1"), 100));
  EXPECT_TRUE(log.due(999).empty());
  // The window of "a" ends at 1000 and that of "b" at 1100; the earlier one decides when to call
  // due next.
  EXPECT_EQ(log.nextDueMs(), 1000);
  const std::vector<board::LogLine> ended = log.due(1000);
  ASSERT_EQ(ended.size(), 1u);  // "b" refused once: nothing was left unlogged
  // The count is 500 and not 501, because the first refusal had its own line.
  EXPECT_EQ(ended[0].text(),
            "event=refused-summary address=a count=500 seconds=1.0 reasons=banned:400,busy:100\n");
  EXPECT_EQ(log.tracked(), 1u);  // "b" until its window ends
  // The window of "b" is over now. With nothing held back it gives no summary, but due still has
  // to drop the entry.
  EXPECT_TRUE(log.due(1100).empty());
  EXPECT_EQ(log.tracked(), 0u);
  // A new window logs its first again.
  EXPECT_TRUE(log.refused("a", "busy", line("a:3"), 1200));

  // Past the addresses it keeps, the rest share one count: the table stays bounded.
  board::RefusalLog small(1000, 2);
  for (int i = 0; i < 1000; ++i)
    small.refused("addr" + std::to_string(i), "banned", line("x"), i % 10);
  // Two addresses of their own and the shared entry.
  EXPECT_LE(small.tracked(), 3u);
  const std::vector<board::LogLine> summed = small.due(5000);
  // The first two addresses were refused once each, so they have nothing to sum up. The other 998
  // share one entry, which counts them all, its first one included.
  ASSERT_EQ(summed.size(), 1u);
  EXPECT_EQ(summed[0].text(),
            "event=refused-summary address=other count=998 seconds=1.0 reasons=banned:998\n");
}

TEST(LoginPenalties, AGrowingWaitForOneNameFromOneAddressOnly) {
  // The first failure is free, the second costs 2 s, and each one after that doubles the wait: the
  // sixth costs 32 s. The seventh would cost 64 s and is cut to 60. A count of 1000 must give the
  // same cap, so the doubling may not run on until it overflows.
  EXPECT_EQ(board::PenaltyMs(0), 0);
  EXPECT_EQ(board::PenaltyMs(1), 0);
  EXPECT_EQ(board::PenaltyMs(2), 2000);
  EXPECT_EQ(board::PenaltyMs(3), 4000);
  EXPECT_EQ(board::PenaltyMs(6), 32000);
  EXPECT_EQ(board::PenaltyMs(7), 60000);
  EXPECT_EQ(board::PenaltyMs(1000), 60000);

  // The counts live in a table that LoginPenalties is given and does not make itself, so the table
  // is declared first and goes last.
  auto table = std::make_unique<board::LoginPenalties::Table>();
  board::LoginPenalties penalties(*table);
  EXPECT_EQ(penalties.waitMs("sysop", "198.51.100.4", 0), 0);
  EXPECT_EQ(penalties.failed("sysop", "198.51.100.4", 0), 1u);
  EXPECT_EQ(penalties.waitMs("sysop", "198.51.100.4", 10), 0);
  EXPECT_EQ(penalties.failed("SysOp", "198.51.100.4", 100), 2u);  // names apart from case
  // The second failure, at 100, set a wait of 2000 ms that ends at 2100; 1000 of it are left.
  EXPECT_EQ(penalties.waitMs("sysop", "198.51.100.4", 1100), 1000);
  EXPECT_EQ(penalties.failed("sysop", "198.51.100.4", 2100), 3u);
  EXPECT_EQ(penalties.waitMs("sysop", "198.51.100.4", 2100), 4000);
  // The wait of 4000 from the third failure, at 2100, is over at exactly 6100.
  EXPECT_EQ(penalties.waitMs("sysop", "198.51.100.4", 6100), 0);
  // The real user elsewhere, and another name from the guesser's address, wait nothing.
  EXPECT_EQ(penalties.waitMs("sysop", "203.0.113.7", 2100), 0);
  EXPECT_EQ(penalties.waitMs("guest", "198.51.100.4", 2100), 0);
  // A login clears the count; old failures are forgotten.
  penalties.succeeded("sysop", "198.51.100.4");
  EXPECT_EQ(penalties.failed("sysop", "198.51.100.4", 7000), 1u);
  // A failure exactly kForgetMs after the last one already starts again from 1.
  EXPECT_EQ(penalties.failed("sysop", "198.51.100.4", 7000 + board::LoginPenalties::kForgetMs), 1u);
  // A flood of names cannot grow the table; the newest failures keep their count.
  for (int i = 0; i < 100000; ++i)
    penalties.failed("name" + std::to_string(i), "192.0.2.1", 10000000 + i);
  // This name last failed 1 ms earlier, at 10099999, as the end of the flood. A count of 2 shows
  // that its entry is still there; a table that turned new names away when full would answer 1.
  EXPECT_EQ(penalties.failed("name99999", "192.0.2.1", 10100000), 2u);
}

}  // namespace
