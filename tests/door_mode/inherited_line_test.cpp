// The caller's line as a board hands it to its door: the telnet socket's input without the
// client's telnet commands and its output with 0xFF doubled, with no byte of negotiation from
// the door; stdio as a pipe; the descriptors given back as they were handed over.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/door_line/telnet_socket_transport.h"

namespace {

using namespace std::string_literals;

std::vector<uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(TelnetInput, TakesTheClientsCommandsOutOfItsData) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;  // as they arrive
    std::string data;
    std::optional<board::WindowSize> window;
  } cases[] = {
      {"plain", {"ab\r\n"s}, "ab\r\n"s, std::nullopt},
      {"escaped 0xFF",
       {"a\xff\xff"s
        "b"s},
       "a\xff"s
       "b"s,
       std::nullopt},
      {"answers to the board", {"\xff\xfd\x01x\xff\xfb\x03y\xff\xfe\x22z"s}, "xyz"s, std::nullopt},
      {"two-byte commands",
       {"\xff\xf1"s
        "a\xff\xf9"s
        "b"s},
       "ab"s,
       std::nullopt},
      {"window report",
       {"\xff\xfa\x1f\x00\x84\x00\x2b\xff\xf0Q"s},
       "Q"s,
       board::WindowSize{132, 43}},
      {"split anywhere",
       {"\xff"s, "\xfa\x1f\x00"s, "\x50\x00"s, "\x19\xff"s, "\xf0"s, "k\xff"s, "\xff"s},
       "k\xff"s,
       board::WindowSize{80, 25}},
      {"0xFF inside a window report",
       {"\xff\xfa\x1f\x00\xff\xff\x00\x19\xff\xf0"s},
       ""s,
       board::WindowSize{255, 25}},
      {"other subnegotiation",
       {"\xff\xfa\x18\x00xterm\xff\xf0"s
        "d"s},
       "d"s,
       std::nullopt},
      {"over-long subnegotiation",
       {"\xff\xfa\x1f"s + std::string(200, 'x') +
        "\xff\xf0"s
        "e"s},
       "e"s,
       std::nullopt},
  };
  for (const auto& c : cases) {
    board::TelnetInput input;
    std::vector<uint8_t> data;
    for (const std::string& chunk : c.chunks) input.take(Bytes(chunk), data);
    EXPECT_EQ(std::string(data.begin(), data.end()), c.data) << "case " << c.name;
    EXPECT_EQ(input.window(), c.window) << "case " << c.name;
  }
}

TEST(TelnetSocketTransport, DoublesIacOutSendsNoNegotiationAndGivesTheSocketBack) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const int before = fcntl(pair[0], F_GETFL);
  {
    board::TelnetSocketTransport line(pair[0], "test");
    // The client answers the board's negotiation late, and types.
    ASSERT_EQ(write(pair[1], "\xff\xfc\x01hi\xff\xff", 7), 7);
    std::vector<uint8_t> data;
    line.read(data, 1000);
    EXPECT_EQ(std::string(data.begin(), data.end()), "hi\xff");
    board::WriteText(line,
                     "a\xff"
                     "b");
    EXPECT_TRUE(line.flush(1000));
    char got[16] = {};
    ASSERT_EQ(read(pair[1], got, sizeof got), 4);
    EXPECT_EQ(std::string(got, 4),
              "a\xff\xff"
              "b");  // nothing but the caller's bytes
    line.hangUp();   // the door is done with the line...
  }
  // ...but the line is the board's: still open, blocking again as it was handed over.
  EXPECT_EQ(fcntl(pair[0], F_GETFL), before);
  ASSERT_EQ(write(pair[0], "on", 2), 2);
  char got[2] = {};
  EXPECT_EQ(read(pair[1], got, 2), 2);
  close(pair[0]);
  close(pair[1]);
}

TEST(TelnetSocketTransport, TheClientsEndIsAHangUp) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  board::TelnetSocketTransport line(pair[0], "test");
  ASSERT_EQ(write(pair[1], "x", 1), 1);
  close(pair[1]);
  std::vector<uint8_t> data;
  line.read(data, 1000);
  EXPECT_EQ(std::string(data.begin(), data.end()), "x");  // what came before the end is read
  EXPECT_TRUE(line.connected());
  line.read(data, 1000);
  EXPECT_FALSE(line.connected());
  close(pair[0]);
}

}  // namespace
