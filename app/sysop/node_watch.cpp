/*
 * Connects to a server's control socket, asks to watch one node, and redraws what the node's
 * caller sees until a key, the call's end or a lost connection. The server's first line is read
 * and judged while the terminal is still in its normal mode, so a refusal needs no clean-up. After
 * it, received bytes go through the frame reader, and each frame is drawn against the one shown
 * before.
 */
#include "app/sysop/node_watch.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <iostream>
#include <optional>

#include "app/command_error.h"
#include "app/sysop/control_client.h"
#include "board/control/screen_frame.h"

namespace app {

namespace {

// The sysop's terminal in raw mode for the watch, put back as it was at the end.
class RawTerminal {
 public:
  RawTerminal() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios raw = saved_;
    cfmakeraw(&raw);
    // cfmakeraw turns output processing off; it is put back so that a newline still returns to the
    // first column as the saved settings had it.
    raw.c_oflag |= OPOST;
    raw_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
  ~RawTerminal() {
    if (raw_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }

 private:
  termios saved_ = {};
  bool raw_ = false;
};

bool TerminalReadsUtf8() {
  std::setlocale(LC_ALL, "");
  const std::string codeset = nl_langinfo(CODESET);
  return codeset == "UTF-8" || codeset == "utf8";
}

void Put(const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

int WatchNode(const std::string& socketPath, int node) {
  const int socket = SendControlRequest(socketPath, {board::ControlVerb::Watch, node, {}});
  // The first line says whether the watch begins.
  std::string first;
  char byte = 0;
  // One byte at a time, because frame data may follow the newline at once and a larger read would
  // swallow its start.
  while (first.size() < board::kMaxRequest && recv(socket, &byte, 1, 0) == 1 && byte != '\n')
    first += byte;
  if (first.rfind("ok", 0) != 0) {
    close(socket);
    const std::string why = first.rfind("error ", 0) == 0 ? first.substr(6) : first;
    // A free node is no failure: the sysop is told so.
    if (why.find("is free") != std::string::npos) {
      std::cout << why << "\n";
      return 0;
    }
    throw Failure(why.empty() ? "the server gave no answer" : why);
  }
  const bool utf8 = TerminalReadsUtf8();
  board::ScreenFrameReader reader;
  std::optional<board::ScreenFrame> shown;
  std::string end;
  {
    // Its scope ends before the closing line is printed, so that line appears on the restored
    // terminal.
    RawTerminal raw;
    Put("\x1b[?1049h");
    for (;;) {
      pollfd waits[2] = {{socket, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
      if (poll(waits, 2, -1) < 0) continue;
      // The keyboard is looked at before the socket, so a busy screen cannot hold off the stop.
      if (waits[1].revents & (POLLIN | POLLHUP)) {
        end = "watch of node " + std::to_string(node) + " stopped";
        break;
      }
      char bytes[16384];
      const ssize_t n = recv(socket, bytes, sizeof bytes, 0);
      if (n <= 0 || !reader.feed({bytes, static_cast<size_t>(n)})) {
        end = "node " + std::to_string(node) + ": the server closed the watch";
        break;
      }
      if (auto frame = reader.frame()) {
        Put(board::DrawFrame(*frame, shown ? &*shown : nullptr, utf8));
        shown = std::move(frame);
      }
      // Looked at after drawing, so a last frame that came with the end is still shown.
      if (reader.ended()) {
        end = "node " + std::to_string(node) + ": " + reader.ended()->why;
        break;
      }
    }
    Put("\x1b[0m\x1b[?1049l");
  }
  close(socket);
  std::cout << end << "\n";
  return 0;
}

}  // namespace app
