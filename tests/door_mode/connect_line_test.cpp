// Door mode's connect-back line: a board that cannot hand its socket on names a local port;
// the door connects and takes it as a plain line (the board has taken the telnet out).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "door_mode/stand_in_board.h"
#include "support/run_program.h"

namespace {

constexpr char kDoor32[] =
    "2\r\n-1\r\n38400\r\nStand-in BBS\r\n7\r\nJohn Smith\r\njs\r\n50\r\n30\r\n1\r\n2\r\n";

// A listening socket on 127.0.0.1 and its port.
int Listen(uint16_t& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(fd, 1);
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  port = ntohs(address.sin_port);
  return fd;
}

// What comes from `fd` until `needle`, 10 s at most.
std::string ReadUntil(int fd, const std::string& needle) {
  std::string text;
  for (int i = 0; i < 1000 && text.find(needle) == std::string::npos; ++i) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

TEST(DoorConnect, TheBoardsPortIsThePlainLine) {
  const test::DoorMenus dirs;
  test::TempDir files;
  files.write("DOOR32.SYS", kDoor32);
  uint16_t port = 0;
  const int listening = Listen(port);
  test::ProgramResult run;
  std::thread door([&] {
    run =
        test::RunLightbar({"door", "--dropfile", files.file("DOOR32.SYS"), "--menus",
                           dirs.menus.path(), "--menu", "MAIN", "--encoding", "cp437", "--cols",
                           "80", "--rows", "25", "--connect", "127.0.0.1:" + std::to_string(port)});
  });
  const int line = accept(listening, nullptr, nullptr);
  ASSERT_GE(line, 0);
  const std::string shown = ReadUntil(line, "Goodbye");
  EXPECT_NE(shown.find("Messages"), std::string::npos) << shown;
  // No telnet: nothing negotiated, and the CP437 glyphs (0xFF among them) go as they are.
  EXPECT_EQ(shown.find("\xFF\xFF"), std::string::npos);
  EXPECT_EQ(shown.find("\xFF\xFB"), std::string::npos);
  ASSERT_EQ(write(line, "m", 1), 1);
  door.join();
  close(line);
  close(listening);
  EXPECT_EQ(run.status, 'M') << run.err;
  EXPECT_EQ(run.err, "");
}

TEST(DoorConnect, APortNobodyAnswersIsStatus1Soon) {
  const test::DoorMenus dirs;
  test::TempDir files;
  files.write("DOOR32.SYS", kDoor32);
  uint16_t port = 0;
  close(Listen(port));  // the port is free: nobody answers there
  const auto started = std::chrono::steady_clock::now();
  const auto run = test::RunLightbar({"door", "--dropfile", files.file("DOOR32.SYS"), "--menus",
                                      dirs.menus.path(), "--menu", "MAIN", "--connect",
                                      "127.0.0.1:" + std::to_string(port)});
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("lightbar door: --connect 127.0.0.1:" + std::to_string(port) + ": ", 0),
            0u)
      << run.err;
  EXPECT_EQ(run.out, "");
}

}  // namespace
