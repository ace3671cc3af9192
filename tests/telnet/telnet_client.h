// A small telnet client for the tests of `lightbar serve`: it answers the server's options
// (window size included) and its cursor position questions as a CP437 terminal does, removes
// the telnet layer from what it receives and keeps the data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace test {

class TelnetClient {
 public:
  // Connects to 127.0.0.1:port from `from` (another loopback address, or the system's choice);
  // the window size is reported when the server asks for it.
  TelnetClient(uint16_t port, int cols = 80, int rows = 25, const char* from = nullptr);
  ~TelnetClient();
  TelnetClient(const TelnetClient&) = delete;
  TelnetClient& operator=(const TelnetClient&) = delete;

  // Raw bytes to the server, as one write.
  void send(std::string_view bytes);
  // Reports a new window size, as a client does when its window changes.
  void resize(int cols, int rows);
  // Reads until `text` is among the data received, the server closes, or `timeoutMs` passes.
  bool waitFor(std::string_view text, int timeoutMs = 5000);
  // Reads until nothing has come for `quietMs`, or `timeoutMs` passes.
  void waitQuiet(int quietMs = 300, int timeoutMs = 5000);
  // Reads until the server closes the connection; false when `timeoutMs` passes first.
  bool waitClosed(int timeoutMs = 5000);
  // Reads until `text` is among the data received from offset `from` on.
  bool waitForAfter(size_t from, std::string_view text, int timeoutMs = 5000);
  // Hangs up.
  void close();

  // Every data byte received, telnet commands removed.
  const std::string& data() const { return data_; }
  // The server's telnet commands, as received.
  const std::string& commands() const { return commands_; }
  bool closedByServer() const { return closedByServer_; }

 private:
  // Waits up to `timeoutMs` for bytes; false when none came.
  bool readSome(int timeoutMs);
  void take(uint8_t byte);
  void answer(uint8_t command, uint8_t option);
  void answerPositionQuestions();

  int socket_ = -1;
  int cols_;
  int rows_;
  std::string data_;
  std::string commands_;
  enum class State { Data, Iac, Option, Sb, SbIac } state_ = State::Data;
  uint8_t command_ = 0;
  bool closedByServer_ = false;
  size_t scanned_ = 0;  // data_ searched for position questions up to here
  int questions_ = 0;
};

}  // namespace test
