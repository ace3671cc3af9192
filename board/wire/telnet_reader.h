// The telnet layer of a caller's line (libtelnet): the caller's data with telnet commands
// removed, the window size and terminal type the client reports, and output with 0xFF doubled.
// One reader for serve's telnet lines, which it negotiates, and for the line a board hands its
// door, which the board negotiated before.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "board/caller_line/transport.h"
#include "board/wire/subnegotiation_filter.h"

struct telnet_t;
union telnet_event_t;

namespace board {

enum class TelnetRole {
  // This side opened the line: it asks for character mode, the window size and the terminal
  // type, and answers the client's negotiation.
  Negotiating,
  // The line was negotiated before it was handed over: nothing goes to the client but the
  // caller's data, whatever the client says.
  Silent,
};

class TelnetReader {
 public:
  // Receives every byte for the client, telnet commands included.
  using Writer = std::function<void(std::span<const uint8_t>)>;

  TelnetReader(TelnetRole role, Writer writer);
  ~TelnetReader();
  TelnetReader(const TelnetReader&) = delete;
  TelnetReader& operator=(const TelnetReader&) = delete;

  // Negotiating: asks for character mode: WILL ECHO, WILL SGA, WILL BINARY, DO BINARY, DO NAWS,
  // DO TTYPE. Silent: nothing.
  void start();
  // Bytes from the client. Appends the caller's data to `data`: telnet commands removed (and
  // answered, when negotiating), the rest as sent (CR NUL and CR LF are Enter forms, folded by
  // the input stage).
  void receive(std::span<const uint8_t> bytes, std::vector<uint8_t>& data);
  // The caller's data to the client, through the telnet layer.
  void send(std::span<const uint8_t> bytes);

  // The size of the caller's window from its last NAWS report, as reported (a window smaller
  // than the PC's screen is the host's to handle); a side the client reports as 0 (unknown) is
  // left out.
  std::optional<int> cols() const { return cols_; }
  std::optional<int> rows() const { return rows_; }
  // Both sides, a side not known as 0; none when neither is known.
  std::optional<WindowSize> window() const;
  // The client has reported its window size or refused to.
  bool sizeAnswered() const { return sizeAnswered_; }
  // The client has named its terminal type or refused to.
  bool typeAnswered() const { return typeAnswered_; }
  // The terminal type the client named, lower case.
  const std::optional<std::string>& terminalType() const { return terminalType_; }
  // How many window sizes the client has reported.
  uint64_t sizeReports() const { return sizeReports_; }

 private:
  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void event(const telnet_event_t& event);
  void takeData(std::span<const uint8_t> bytes);
  void takeWindowSize(std::span<const uint8_t> bytes);
  void takeTerminalType(const char* name);

  TelnetRole role_;
  Writer writer_;
  telnet_t* telnet_ = nullptr;
  SubnegotiationFilter filter_;
  std::vector<uint8_t> filtered_;
  std::vector<uint8_t>* data_ = nullptr;  // where receive() puts the caller's data
  std::optional<int> cols_;
  std::optional<int> rows_;
  bool sizeAnswered_ = false;
  uint64_t sizeReports_ = 0;
  bool typeAnswered_ = false;
  std::optional<std::string> terminalType_;
};

}  // namespace board
