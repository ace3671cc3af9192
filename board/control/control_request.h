// The requests of the sysop's control socket: one line of words, at most kMaxRequest bytes with
// its line feed. The server reads a connection's bytes until the line is whole; what is not a
// whole, known request gets one error line and the connection is closed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace board {

inline constexpr size_t kMaxRequest = 512;
// The longest `say` text, before the caller's window caps it.
inline constexpr size_t kMaxSayText = 200;

enum class ControlVerb { Nodes, Watch, End, Say };

struct ControlRequest {
  ControlVerb verb = ControlVerb::Nodes;
  int node = 0;      // Watch, End, Say: the node; Say to every node: 0
  std::string text;  // End: told before the hang-up (may be empty); Say: the line
};

// A request's line as the sysop's commands write it (with its line feed).
std::string RequestLine(const ControlRequest& request);

// The text of a `say` or an `end`: printable ASCII, no longer than kMaxSayText; an error text
// otherwise.
std::optional<std::string> CheckSayText(std::string_view text);

// Reads one request from the bytes of a connection as they come.
class ControlRequestReader {
 public:
  struct Error {
    std::string text;
  };
  using Step = std::variant<std::monostate, ControlRequest, Error>;  // monostate: more to come

  // Takes more bytes: the request once its line is whole, an error once it cannot be one.
  Step feed(std::string_view bytes);
  // The peer closed its side: what came is not a whole request.
  Error ended() const;

 private:
  std::string line_;
};

// Parses one request line (without its line feed).
ControlRequestReader::Step ParseRequest(std::string_view line);

// The answers: "ok [TEXT]" or "error TEXT", one line each.
std::string OkLine(std::string_view text = {});
std::string ErrorLine(std::string_view text);

}  // namespace board
