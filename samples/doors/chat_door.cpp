// A sample door: the sysop is away, so the caller leaves a line for them. It reads DOOR32.SYS
// (the path is its argument), talks to the caller on the line the drop file names (comm type 0:
// standard input and output, a raw pty; 2: the socket whose descriptor is the handle), greets
// the caller by name, echoes what is typed up to Enter, and goes back after one more key. Its text
// is CP437, as a DOS door's is; the board turns it into UTF-8 for a caller who needs it.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "board/dropfile/drop_file.h"

namespace {

constexpr size_t kMaxLine = 70;

void Send(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: chat-door DOOR32.SYS\n");
    return 2;
  }
  board::DropFile drop;
  try {
    drop = board::ReadDropFile(argv[1]);
  } catch (const board::DropFileError& error) {
    std::fprintf(stderr, "chat-door: %s\n", error.what());
    return 1;
  }
  const board::DropInfo& user = drop.info;
  const int in = user.commType == board::CommType::Telnet ? user.handle : 0;
  const int out = user.commType == board::CommType::Telnet ? user.handle : 1;
  const std::string bar(44, '\xCD');
  Send(out, "\x1b[2J\x1b[H\x1b[1;36m\xC9" + bar + "\xBB\r\n\xBA  Page the sysop" +
                std::string(28, ' ') + "\xBA\r\n\xC8" + bar + "\xBC\x1b[0m\r\n\r\n");
  Send(out, "Hello, " + user.alias + "! The sysop is away; node " + std::to_string(user.node) +
                ", " + std::to_string(user.minutesLeft) + " minutes left.\r\n");
  Send(out, "Leave a line for them (Enter ends): ");
  std::string line;
  for (;;) {
    char c = 0;
    if (read(in, &c, 1) != 1) return 0;  // the caller is gone
    if (c == '\r' || c == '\n') break;
    if ((c == '\b' || c == 0x7F) && !line.empty()) {
      line.pop_back();
      Send(out, "\b \b");
    } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F && line.size() < kMaxLine) {
      line += c;
      Send(out, std::string(1, c));
    }
  }
  Send(out, "\r\n\r\nThe sysop will read: " + line + "\r\n\xFE Press a key to go back.");
  char c = 0;
  [[maybe_unused]] const ssize_t n = read(in, &c, 1);
  return 0;
}
