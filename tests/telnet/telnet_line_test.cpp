/*
 * Drives board::TelnetLine in memory, with no socket: client bytes go in through receive(), and
 * the tests compare the data that comes out, the bytes sent back, and the window size or terminal
 * type it holds afterwards. Most tests are tables whose cases each get a new Line, so no
 * negotiation state leaks from one to the next. Input is often cut into several pieces given to
 * the same Line, because a command or an Enter may be split anywhere between TCP segments.
 */
#include "board/telnet/telnet_line.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "board/caller_input/enter_forms.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240,
                  NOP = 241;
constexpr uint8_t BINARY = 0, ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31, COMPRESS2 = 86;

// Joins byte runs, so that a long filler can be set between a command's start and its end.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A telnet line whose output is kept.
struct Line {
  // Declared before telnet, so it exists before the callback that appends to it and is destroyed
  // after it. The callback holds this Line's address, so a Line has to stay where it was made.
  Bytes sent;
  board::TelnetLine telnet{[this](std::span<const uint8_t> bytes) {
    sent.insert(sent.end(), bytes.begin(), bytes.end());
  }};

  // Returns only the data from this call, since it starts with an empty buffer; replies collect in
  // sent across calls.
  Bytes receive(const Bytes& bytes) {
    Bytes data;
    telnet.receive(bytes, data);
    return data;
  }
};

TEST(TelnetLine, AsksForCharacterModeTheWindowSizeAndTheTerminalType) {
  Line line;
  line.telnet.start();
  // The comparison is exact, so a change in the order of the six opening requests fails here too.
  EXPECT_EQ(line.sent, (Bytes{IAC, WILL, ECHO, IAC, WILL, SGA, IAC, WILL, BINARY, IAC, DO, BINARY,
                              IAC, DO, NAWS, IAC, DO, TTYPE}));
}

TEST(TelnetLine, TakesTheTerminalTypeTheClientNames) {
  struct Case {
    const char* name;
    Bytes client;
    std::optional<std::string> type;
    bool answered;
  } cases[] = {
      {"named, in lower case",
       {IAC, SB, TTYPE, 0, 'X', 'T', 'e', 'r', 'm', IAC, SE},
       "xterm",
       true},
      {"refused", {IAC, WONT, TTYPE}, std::nullopt, true},
      {"a control ends the name",
       {IAC, SB, TTYPE, 0, 'a', 'n', 's', 'i', 0x1B, 'x', IAC, SE},
       "ansi",
       true},
      {"nothing said", {}, std::nullopt, false},
  };
  for (const auto& c : cases) {
    Line line;
    line.telnet.start();
    // Every case begins with the client's offer. "refused" therefore takes back an offer already
    // made, and "nothing said" shows that the offer alone does not count as an answer.
    line.receive({IAC, WILL, TTYPE});
    line.receive(c.client);
    // An empty type has two meanings, which typeAnswered() tells apart: the client refused, or it
    // has not yet spoken.
    EXPECT_EQ(line.telnet.terminalType(), c.type) << "case " << c.name;
    EXPECT_EQ(line.telnet.typeAnswered(), c.answered) << "case " << c.name;
  }
}

TEST(TelnetLine, AnswersTheClientsNegotiation) {
  struct Case {
    const char* name;
    Bytes client;
    Bytes reply;
  } cases[] = {
      {"agreements to our requests are not answered again",
       {IAC, DO, ECHO, IAC, DO, SGA, IAC, DO, BINARY, IAC, WILL, BINARY, IAC, WILL, NAWS},
       {}},
      {"a terminal type offered is asked for", {IAC, WILL, TTYPE}, {IAC, SB, TTYPE, 1, IAC, SE}},
      {"an option asked of the host is refused", {IAC, DO, TTYPE}, {IAC, WONT, TTYPE}},
      {"the client may suppress go-ahead", {IAC, WILL, SGA}, {IAC, DO, SGA}},
      {"the client refuses to echo: nothing asked, nothing to answer", {IAC, WONT, ECHO}, {}},
  };
  for (const auto& c : cases) {
    Line line;
    line.telnet.start();
    // Drops the opening requests, so that only replies to the client are compared. They must have
    // been sent first, because an agreement is met with silence only where it answers a request.
    line.sent.clear();
    // Negotiation must yield no data, or its bytes would reach the host as keys.
    EXPECT_TRUE(line.receive(c.client).empty()) << "case " << c.name;
    EXPECT_EQ(line.sent, c.reply) << "case " << c.name;
  }
}

TEST(TelnetLine, DoublesEveryIacByteItSends) {
  Line line;
  // start() is not called, so sent holds this output alone. The three 0xFF bytes are doubled,
  // turning 8 bytes into 11, and the escape sequence passes unchanged.
  line.telnet.send(Bytes{'A', 0xFF, 'B', 0xFF, 0xFF, 0x1B, '[', 'm'});
  EXPECT_EQ(line.sent, (Bytes{'A', 0xFF, 0xFF, 'B', 0xFF, 0xFF, 0xFF, 0xFF, 0x1B, '[', 'm'}));
}

// The telnet line gives the caller's data as sent, telnet commands taken out; the caller-input
// stage after it makes each Enter one CR for the host.
TEST(TelnetLine, GivesTheCallersDataWithEnterOnce) {
  struct Case {
    const char* name;
    std::vector<Bytes> pieces;  // received one after the other
    Bytes host;                 // through the telnet line, then the Enter forms
  } cases[] = {
      {"CR NUL", {{'a', '\r', 0, 'b'}}, {'a', '\r', 'b'}},
      {"CR LF", {{'a', '\r', '\n', 'b'}}, {'a', '\r', 'b'}},
      {"CR alone", {{'a', '\r', 'b'}}, {'a', '\r', 'b'}},
      {"CR NUL over two segments", {{'a', '\r'}, {0, 'b'}}, {'a', '\r', 'b'}},
      {"CR LF over two segments", {{'\r'}, {'\n'}}, {'\r'}},
      {"two Enters", {{'\r', 0, '\r', '\n'}}, {'\r', '\r'}},
      {"CR CR NUL", {{'\r', '\r', 0}}, {'\r', '\r'}},
      {"LF alone is Enter too", {{'\n', 'x'}}, {'\r', 'x'}},
      {"NUL alone stays", {{0, 'x'}}, {0, 'x'}},
      {"an escaped 0xFF", {{'a', IAC, IAC, 'b'}}, {'a', 0xFF, 'b'}},
      {"an escaped 0xFF over two segments", {{'a', IAC}, {IAC, 'b'}}, {'a', 0xFF, 'b'}},
      {"a command between keys", {{0x1B, IAC, NOP, '[', 'B'}}, {0x1B, '[', 'B'}},
      {"a negotiation between keys", {{'x', IAC, WILL}, {TTYPE, 'y'}}, {'x', 'y'}},
      {"an escape sequence over two segments", {{0x1B}, {'[', 'B'}}, {0x1B, '[', 'B'}},
  };
  for (const auto& c : cases) {
    Line line;
    // One EnterForms serves all the pieces of a case, as it has to remember a CR that ended the
    // previous piece. With {'\r'} then {'\n'}, the first piece gives the host its CR and the
    // second adds nothing.
    board::EnterForms forms;
    std::deque<uint8_t> host;
    for (const auto& piece : c.pieces) {
      // New for each piece; a buffer kept across pieces would hand earlier bytes to forms again.
      Bytes data;
      line.telnet.receive(piece, data);
      forms.take(data, host);
    }
    EXPECT_EQ(Bytes(host.begin(), host.end()), c.host) << "case " << c.name;
  }
}

// Regression: a window shorter than the PC's screen was reported as 25 rows, so the host never
// knew that the caller's screen scrolled.
TEST(TelnetLine, TakesTheWindowSizeAsReported) {
  // Sizes are two bytes each, high byte first: 1, 0 is 256 columns. A doubled IAC inside the
  // report is one byte of 255, so 0, IAC, IAC reads as 255 columns.
  struct Case {
    const char* name;
    std::vector<Bytes> pieces;
    std::optional<int> cols;
    std::optional<int> rows;
  } cases[] = {
      {"80 by 25", {{IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE}}, 80, 25},
      {"132 by 50", {{IAC, SB, NAWS, 0, 132, 0, 50, IAC, SE}}, 132, 50},
      {"small", {{IAC, SB, NAWS, 0, 20, 0, 10, IAC, SE}}, 20, 10},
      {"large", {{IAC, SB, NAWS, 1, 0, 0, 200, IAC, SE}}, 256, 200},
      {"0 is unknown", {{IAC, SB, NAWS, 0, 0, 0, 30, IAC, SE}}, std::nullopt, 30},
      {"escaped 0xFF bytes", {{IAC, SB, NAWS, 0, IAC, IAC, 0, 40, IAC, SE}}, 255, 40},
      {"over three segments", {{IAC, SB}, {NAWS, 0, 100}, {0, 40, IAC, SE}}, 100, 40},
      {"the last report counts",
       {{IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE, IAC, SB, NAWS, 0, 90, 0, 30, IAC, SE}},
       90,
       30},
      {"a short report is no size",
       {{IAC, SB, NAWS, 0, 80, 0, IAC, SE}},
       std::nullopt,
       std::nullopt},
      {"ended by another command", {{IAC, SB, NAWS, 0, 100, 0, 30, IAC, NOP, 'k'}}, 100, 30},
  };
  for (const auto& c : cases) {
    Line line;
    Bytes data;
    // The pieces share one data buffer, so a byte of a report that leaked out as a key would show
    // in the last check. start() is not called: a report is taken even when unasked.
    for (const auto& piece : c.pieces) line.telnet.receive(piece, data);
    EXPECT_EQ(line.telnet.cols(), c.cols) << "case " << c.name;
    EXPECT_EQ(line.telnet.rows(), c.rows) << "case " << c.name;
    // Tests whether a value is present, not what it is. "0 is unknown" still counts as answered
    // because its rows are known, while the short report gives neither and leaves the question
    // open.
    const bool ended = c.cols || c.rows;
    EXPECT_EQ(line.telnet.sizeAnswered(), ended) << "case " << c.name;
    // The std::string makes this compare the text; two plain char pointers would be compared by
    // address. In this one case the NOP closes the report and is dropped, and the 'k' after it is
    // an ordinary key.
    EXPECT_EQ(data, c.name == std::string("ended by another command") ? Bytes{'k'} : Bytes{})
        << "case " << c.name;
  }
}

TEST(TelnetLine, AClientThatWillNotTellItsSizeHasAnswered) {
  Line line;
  line.telnet.start();
  line.receive({IAC, WONT, NAWS});
  // A refusal settles the question without a size, so code that waits for the answer need not wait
  // any longer.
  EXPECT_TRUE(line.telnet.sizeAnswered());
  EXPECT_FALSE(line.telnet.cols());
}

// What a subnegotiation holds never reaches the caller's data, however long it is; the library
// would hand on the part past its own 16 KiB buffer as keys.
TEST(TelnetLine, SubnegotiationsAreCappedAndNeverBecomeKeys) {
  // 20000 bytes exceed the 16384 of the library's buffer. The escaped case uses 40000 IAC bytes,
  // which are 20000 pairs; with an odd number the last would pair with the closing IAC, and the
  // subnegotiation would not end.
  const Bytes huge(20000, 'A');
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"an oversized window size", Cat({{'x', IAC, SB, NAWS}, huge, {IAC, SE, 'y'}})},
      {"an oversized terminal type", Cat({{'x', IAC, SB, TTYPE, 0}, huge, {IAC, SE, 'y'}})},
      {"an oversized one with escaped 0xFF bytes",
       Cat({{'x', IAC, SB, NAWS}, Bytes(40000, IAC), {IAC, SE, 'y'}})},
      // The library would start to decompress the input here, and the keys would be lost.
      {"compression that nobody negotiated", {'x', IAC, SB, COMPRESS2, IAC, SE, 'y'}},
  };
  for (const auto& c : cases) {
    Line line;
    line.telnet.start();
    Bytes data;
    // In pieces too, as TCP delivers it.
    for (size_t at = 0; at < c.bytes.size(); at += 1000) {
      // The last piece is whatever remains. The 20007 bytes of the first case arrive as 20 pieces
      // of 1000 and one of 7.
      const size_t size = std::min<size_t>(1000, c.bytes.size() - at);
      line.telnet.receive(std::span<const uint8_t>(c.bytes).subspan(at, size), data);
    }
    // The 'x' and 'y' stand on either side of the subnegotiation: a lost 'y' means its end was
    // missed, and anything between them means its contents leaked.
    EXPECT_EQ(data, (Bytes{'x', 'y'})) << "case " << c.name;
    // The oversized report is dropped whole; its first bytes must not be taken for a size.
    EXPECT_FALSE(line.telnet.cols()) << "case " << c.name;
    // The line still works: keys, and a window size reported afterwards.
    data = line.receive({IAC, SB, NAWS, 0, 100, 0, 30, IAC, SE, 0x1B, '[', 'A'});
    // The arrow key follows the report in the same call, so this also shows that data resumes
    // right after SE.
    EXPECT_EQ(data, (Bytes{0x1B, '[', 'A'})) << "case " << c.name;
    EXPECT_EQ(line.telnet.cols(), 100) << "case " << c.name;
    EXPECT_EQ(line.telnet.rows(), 30) << "case " << c.name;
  }
}

}  // namespace
