// The caller's line as a board hands it to its door: the telnet socket's input without the
// client's telnet commands and its output with 0xFF doubled, with no byte of negotiation from
// the door; the descriptors given back as they were handed over. (The telnet reader's byte
// cases, both roles, are in tests/wire.)
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/door_line/telnet_socket_transport.h"

namespace {

using namespace std::string_literals;

TEST(TelnetSocketTransport, DoublesIacOutSendsNoNegotiationAndGivesTheSocketBack) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const int before = fcntl(pair[0], F_GETFL);
  {
    board::TelnetSocketTransport line(pair[0], "test");
    // The client answers the board's negotiation late (WONT ECHO), offers and asks what a
    // negotiating side would answer (WILL TTYPE, DO TTYPE), reports its window, and types.
    const std::string client =
        "\xff\xfc\x01hi\xff\xff\xff\xfb\x18\xff\xfd\x18\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0!"s;
    ASSERT_EQ(write(pair[1], client.data(), client.size()), static_cast<ssize_t>(client.size()));
    std::vector<uint8_t> data;
    line.read(data, 1000);
    EXPECT_EQ(std::string(data.begin(), data.end()), "hi\xff!");
    EXPECT_EQ(line.window(), (board::WindowSize{80, 24}));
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
