/*
 * Writes the control socket's requests and answers as lines, and reads requests back. RequestLine
 * makes the line to send. On the receiving end ControlRequestReader::feed gathers bytes in line_
 * until a line feed comes, then gives the line to ParseRequest, which takes it apart word by word
 * with NextWord and returns a request or an error.
 */
#include "board/control/control_request.h"

#include <charconv>
#include <vector>

namespace board {

namespace {

constexpr int kMaxNode = 65535;

// The first word of `rest` (spaces before it skipped); `rest` keeps what follows its space.
std::string_view NextWord(std::string_view& rest) {
  const size_t start = rest.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    rest = {};
    return {};
  }
  rest.remove_prefix(start);
  const size_t end = rest.find(' ');
  const std::string_view word = rest.substr(0, end);
  // Only the one space after the word goes. After "say" and "3" are taken from "say 3  hi", `rest`
  // is " hi", so a text keeps its further leading spaces.
  rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  return word;
}

std::optional<int> NodeNumber(std::string_view word) {
  int node = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), node);
  // The `end` check refuses trailing characters ("12x"). An empty word or a number too big for int
  // comes back as an error from from_chars.
  if (error != std::errc() || end != word.data() + word.size() || node < 1 || node > kMaxNode)
    return std::nullopt;
  return node;
}

}  // namespace

std::string RequestLine(const ControlRequest& request) {
  std::string line;
  switch (request.verb) {
    case ControlVerb::Nodes:
      line = "nodes";
      break;
    case ControlVerb::Watch:
      line = "watch " + std::to_string(request.node);
      break;
    case ControlVerb::End:
      line = "end " + std::to_string(request.node);
      break;
    case ControlVerb::Say:
      line = "say " + (request.node == 0 ? std::string("all") : std::to_string(request.node));
      break;
  }
  if (!request.text.empty()) line += " " + request.text;
  return line + "\n";
}

std::optional<std::string> CheckSayText(std::string_view text) {
  if (text.size() > kMaxSayText)
    return "the text is longer than " + std::to_string(kMaxSayText) + " characters";
  // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
  // unsigned they fail the second. A line feed is refused too, which keeps the text within one
  // request line.
  for (const char c : text)
    if (c < 0x20 || c > 0x7E)
      return std::string("the text holds a character that is not printable");
  return std::nullopt;
}

ControlRequestReader::Step ParseRequest(std::string_view line) {
  using Error = ControlRequestReader::Error;
  std::string_view rest = line;
  const std::string_view verb = NextWord(rest);
  ControlRequest request;
  if (verb == "nodes") {
    if (!NextWord(rest).empty()) return Error{"nodes takes no arguments"};
    return request;
  }
  const bool say = verb == "say";
  if (verb == "watch")
    request.verb = ControlVerb::Watch;
  else if (verb == "end")
    request.verb = ControlVerb::End;
  else if (say)
    request.verb = ControlVerb::Say;
  else
    return Error{"unknown request"};
  const std::string_view node = NextWord(rest);
  // Since NodeNumber refuses 0, a parsed `say` has node 0 only through "all". "end all" fails as
  // no number.
  if (say && node == "all") {
    request.node = 0;
  } else if (const auto number = NodeNumber(node)) {
    request.node = *number;
  } else {
    return Error{"no node number"};
  }
  if (request.verb == ControlVerb::Watch) {
    if (!NextWord(rest).empty()) return Error{"watch takes one node"};
    return request;
  }
  request.text = std::string(rest);
  if (say && request.text.empty()) return Error{"say needs a text"};
  if (const auto why = CheckSayText(request.text)) return Error{*why};
  return request;
}

ControlRequestReader::Step ControlRequestReader::feed(std::string_view bytes) {
  const size_t end = bytes.find('\n');
  const std::string_view taken = bytes.substr(0, end);
  // Checked before appending, so line_ never outgrows kMaxRequest. The line feed counts: 511 bytes
  // and a line feed fit, 512 and a line feed do not.
  if (line_.size() + taken.size() + (end == std::string_view::npos ? 0 : 1) > kMaxRequest)
    return Error{"the request is too long"};
  line_.append(taken);
  if (end == std::string_view::npos) return std::monostate{};
  if (end + 1 != bytes.size()) return Error{"one request a connection"};
  return ParseRequest(line_);
}

ControlRequestReader::Error ControlRequestReader::ended() const {
  return Error{"the request is not whole"};
}

std::string OkLine(std::string_view text) {
  return text.empty() ? "ok\n" : "ok " + std::string(text) + "\n";
}

std::string ErrorLine(std::string_view text) {
  return "error " + std::string(text) + "\n";
}

}  // namespace board
