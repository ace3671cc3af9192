/*
 * Drives TelnetReader with bytes as a client would send them and checks three results: the data
 * left for the host, the bytes written back to the line, and what was learned of the window and
 * terminal type. A small wrapper keeps what the reader sends, and tests usually clear it after
 * start() so that only answers remain. Many cases arrive in pieces, because the reader must carry
 * its state from one call to the next. Several tables run through both roles, which must read
 * alike although only one of them negotiates.
 */
#include "board/wire/telnet_reader.h"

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

// Joins pieces into one stream, so that a long filler can stand between telnet commands in a table
// row.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

using board::TelnetRole;
constexpr TelnetRole kRoles[] = {TelnetRole::Negotiating, TelnetRole::Silent};

const char* Name(TelnetRole role) {
  return role == TelnetRole::Negotiating ? "negotiating" : "silent";
}

// A telnet reader whose output is kept.
struct Line {
  explicit Line(TelnetRole lineRole = TelnetRole::Negotiating) : role(lineRole) {}

  // Must stay above the reader, as must the buffer below: members are built in the order of
  // declaration, and the reader's initializer uses the role. Its callback also holds this object's
  // address, so a line must not be copied or moved.
  TelnetRole role;
  Bytes sent;
  board::TelnetReader telnet{role, [this](std::span<const uint8_t> bytes) {
                               sent.insert(sent.end(), bytes.begin(), bytes.end());
                             }};

  // Returns the data from this call only, while a sequence cut off at the end stays in the reader
  // for the next call.
  Bytes receive(const Bytes& bytes) {
    Bytes data;
    telnet.receive(bytes, data);
    return data;
  }
};

TEST(TelnetReader, AsksForCharacterModeTheWindowSizeAndTheTerminalType) {
  Line line;
  line.telnet.start();
  // Offering to echo and to suppress go-ahead puts the client into character mode. Binary is
  // negotiated separately for each direction, hence both WILL and DO. The comparison is exact, so
  // the order of the six requests is fixed as well.
  EXPECT_EQ(line.sent, (Bytes{IAC, WILL, ECHO, IAC, WILL, SGA, IAC, WILL, BINARY, IAC, DO, BINARY,
                              IAC, DO, NAWS, IAC, DO, TTYPE}));
  Line silent(TelnetRole::Silent);
  silent.telnet.start();
  EXPECT_EQ(silent.sent, Bytes{});
}

TEST(TelnetReader, TakesTheTerminalTypeTheClientNames) {
  // The 0 after the option byte marks a name that is being told, and is not part of it. The name
  // is put in lower case and cut at the first control byte, so the 0x1B in the third case also
  // drops the x behind it.
  struct Case {
    const char* name;
    Bytes client;
    std::optional<std::string> type;
    // A refusal counts as an answer although no type is known, so whoever waits for the type can
    // stop waiting; silence leaves this false.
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
    line.receive({IAC, WILL, TTYPE});
    line.receive(c.client);
    EXPECT_EQ(line.telnet.terminalType(), c.type) << "case " << c.name;
    EXPECT_EQ(line.telnet.typeAnswered(), c.answered) << "case " << c.name;
  }
}

// A DO or WILL that matches a request from start() is itself the reply, and answering it again
// could keep both ends acknowledging each other without end. Only something new gets an answer,
// such as a WILL for the terminal type, which leads to asking for the name.
TEST(TelnetReader, AnswersTheClientsNegotiation) {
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
    // Forgets the requests made by start(), so that only the replies to the client are compared.
    line.sent.clear();
    EXPECT_TRUE(line.receive(c.client).empty()) << "case " << c.name;
    EXPECT_EQ(line.sent, c.reply) << "case " << c.name;
  }
}

TEST(TelnetReader, DoublesEveryIacByteItSends) {
  for (const TelnetRole role : kRoles) {
    Line line(role);
    // A lone 0xFF would be read as the start of a command. The three in this input become six, so
    // 8 bytes go out as 11, and the escape sequence at the end is untouched. The silent role has
    // to do this too, since the client still speaks telnet.
    line.telnet.send(Bytes{'A', 0xFF, 'B', 0xFF, 0xFF, 0x1B, '[', 'm'});
    EXPECT_EQ(line.sent, (Bytes{'A', 0xFF, 0xFF, 'B', 0xFF, 0xFF, 0xFF, 0xFF, 0x1B, '[', 'm'}))
        << Name(role);
  }
}

// The same bytes from the client through either role: the same data and window, and answers
// only from the side that negotiates (a board's door answers nothing on the line it was handed).
TEST(TelnetReader, BothRolesReadTheSameAndOnlyTheNegotiatingOneAnswers) {
  constexpr uint8_t NEW_ENVIRON = 39, LINEMODE = 34;
  struct Case {
    const char* name;
    std::vector<Bytes> pieces;  // as they arrive
    // Enter is left just as it was sent, so CR NUL keeps its NUL here; reducing it to one CR is
    // the work of a later stage.
    Bytes data;
    // Empty when no usable report came: none at all, one with zeros for both sizes, or one over
    // the cap. A report cut short by another command still counts if its four bytes had arrived.
    std::optional<board::WindowSize> window;
    Bytes answer;  // from the negotiating side, after its start; the silent side sends nothing
  } cases[] = {
      {"keys and Enter forms as sent",
       {{'a', '\r', 0, 'b', '\r', '\n'}},
       {'a', '\r', 0, 'b', '\r', '\n'},
       std::nullopt,
       {}},
      {"CR NUL over two pieces", {{'a', '\r'}, {0}}, {'a', '\r', 0}, std::nullopt, {}},
      {"IAC IAC is one 0xFF", {{'a', IAC, IAC, 'b'}}, {'a', 0xFF, 'b'}, std::nullopt, {}},
      {"IAC IAC over two pieces", {{'a', IAC}, {IAC, 'b'}}, {'a', 0xFF, 'b'}, std::nullopt, {}},
      {"two-byte commands, split",
       {{'x', IAC}, {NOP, 'y', IAC, 0xF9, 'z'}},
       {'x', 'y', 'z'},
       std::nullopt,
       {}},
      {"late answers to the host's requests",
       {{IAC, DO, ECHO, 'x', IAC, WONT, TTYPE, 'y', IAC, DONT, LINEMODE, 'z'}},
       {'x', 'y', 'z'},
       std::nullopt,
       {}},
      {"a negotiation split after its verb",
       {{'x', IAC, WILL}, {TTYPE, 'y'}},
       {'x', 'y'},
       std::nullopt,
       {IAC, SB, TTYPE, 1, IAC, SE}},
      {"an option asked of the host", {{IAC, DO, TTYPE}}, {}, std::nullopt, {IAC, WONT, TTYPE}},
      {"an option the host does not know",
       {{IAC, WILL, NEW_ENVIRON}},
       {},
       std::nullopt,
       {IAC, DONT, NEW_ENVIRON}},
      {"the client may suppress go-ahead", {{IAC, WILL, SGA}}, {}, std::nullopt, {IAC, DO, SGA}},
      {"a window report",
       {{IAC, SB, NAWS, 0, 132, 0, 43, IAC, SE, 'Q'}},
       {'Q'},
       board::WindowSize{132, 43},
       {}},
      {"a window report split anywhere",
       {{IAC}, {SB, NAWS, 0}, {80, 0}, {25, IAC}, {SE}, {'k', IAC}, {IAC}},
       {'k', 0xFF},
       board::WindowSize{80, 25},
       {}},
      {"0xFF inside a window report",
       {{IAC, SB, NAWS, 0, IAC, IAC, 0, 25, IAC, SE}},
       {},
       board::WindowSize{255, 25},
       {}},
      {"a window of unknown size", {{IAC, SB, NAWS, 0, 0, 0, 0, IAC, SE}}, {}, std::nullopt, {}},
      {"a subnegotiation ended by a command",
       {{IAC, SB, NAWS, 0, 100, 0, 30, IAC, NOP, 'k'}},
       {'k'},
       board::WindowSize{100, 30},
       {}},
      {"a window report over the cap",
       {Cat({{IAC, SB, NAWS}, Bytes(200, 'x'), {IAC, SE, 'e'}})},
       {'e'},
       std::nullopt,
       {}},
      {"a terminal type unasked",
       {{IAC, SB, TTYPE, 0, 'v', 't', IAC, SE, 'd'}},
       {'d'},
       std::nullopt,
       {}},
      {"compression that nobody negotiated",
       {{'x', IAC, SB, COMPRESS2, IAC, SE, 'y'}},
       {'x', 'y'},
       std::nullopt,
       {}},
  };
  for (const TelnetRole role : kRoles) {
    for (const auto& c : cases) {
      // A new line for each role and case, so no half-read command or earlier window carries over.
      Line line(role);
      line.telnet.start();
      line.sent.clear();
      Bytes data;
      // The pieces share one data buffer because the reader appends, so the result does not show
      // where the input was split.
      for (const auto& piece : c.pieces) line.telnet.receive(piece, data);
      EXPECT_EQ(data, c.data) << Name(role) << ", case " << c.name;
      EXPECT_EQ(line.telnet.window(), c.window) << Name(role) << ", case " << c.name;
      // The silent role must send nothing, even where the table lists an answer.
      EXPECT_EQ(line.sent, role == TelnetRole::Negotiating ? c.answer : Bytes{})
          << Name(role) << ", case " << c.name;
    }
  }
}

// The telnet line gives the caller's data as sent, telnet commands taken out; the caller-input
// stage after it makes each Enter one CR for the host.
TEST(TelnetReader, GivesTheCallersDataWithEnterOnce) {
  // An Enter may come as CR NUL, CR LF, CR or LF, and each has to reach the host as one CR. In CR
  // CR NUL the first CR is an Enter by itself and the second takes the NUL, which makes two. A NUL
  // with no CR before it is data and stays.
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
  for (const TelnetRole role : kRoles) {
    for (const auto& c : cases) {
      Line line(role);
      // Lives across all pieces of a case: when one piece ends in CR, the next may open with the
      // NUL or LF that belongs to it and has to be dropped.
      board::EnterForms forms;
      std::deque<uint8_t> host;
      for (const auto& piece : c.pieces) {
        // Fresh for each piece, so that bytes already passed on are not given to the next stage
        // twice.
        Bytes data;
        line.telnet.receive(piece, data);
        forms.take(data, host);
      }
      EXPECT_EQ(Bytes(host.begin(), host.end()), c.host) << Name(role) << ", case " << c.name;
    }
  }
}

// Regression: a window shorter than the PC's screen was reported as 25 rows, so the host never
// knew that the caller's screen scrolled.
TEST(TelnetReader, TakesTheWindowSizeAsReported) {
  struct Case {
    const char* name;
    std::vector<Bytes> pieces;
    // Width and height are separate, since a report may leave one unknown: a width of 0 gives no
    // columns but keeps the 30 rows. Each is sent as two bytes, high byte first, so 1, 0 is 256
    // columns.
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
  for (const TelnetRole role : kRoles) {
    for (const auto& c : cases) {
      // No start() here: a size is taken even when the client reports it unasked.
      Line line(role);
      Bytes data;
      for (const auto& piece : c.pieces) line.telnet.receive(piece, data);
      EXPECT_EQ(line.telnet.cols(), c.cols) << Name(role) << ", case " << c.name;
      EXPECT_EQ(line.telnet.rows(), c.rows) << Name(role) << ", case " << c.name;
      // One known size is enough to count as an answer. The short report has three bytes instead
      // of four, gives neither size, and so leaves the question open.
      const bool ended = c.cols || c.rows;
      EXPECT_EQ(line.telnet.sizeAnswered(), ended) << Name(role) << ", case " << c.name;
      // One case alone has a key after its report. Making a string of the literal compares the
      // text; two plain pointers would compare addresses.
      EXPECT_EQ(data, c.name == std::string("ended by another command") ? Bytes{'k'} : Bytes{})
          << Name(role) << ", case " << c.name;
    }
  }
}

TEST(TelnetReader, AClientThatWillNotTellItsSizeHasAnswered) {
  Line line;
  line.telnet.start();
  // Refusing the option settles the question without a size, so code that waits for sizeAnswered()
  // need not wait for a report that will not come.
  line.receive({IAC, WONT, NAWS});
  EXPECT_TRUE(line.telnet.sizeAnswered());
  EXPECT_FALSE(line.telnet.cols());
}

// What a subnegotiation holds never reaches the caller's data, however long it is; the library
// would hand on the part past its own 16 KiB buffer as keys.
TEST(TelnetReader, SubnegotiationsAreCappedAndNeverBecomeKeys) {
  // More than the library's 16 KiB, which is 16384 bytes, so an uncapped subnegotiation would
  // spill over as keys.
  const Bytes huge(20000, 'A');
  struct Case {
    const char* name;
    // The run of 40000 IAC bytes is 20000 escaped pairs. The count must stay even: with an odd one
    // the last IAC would pair with that of the closing IAC SE, and the subnegotiation would not
    // end there.
    Bytes bytes;
  } cases[] = {
      {"an oversized window size", Cat({{'x', IAC, SB, NAWS}, huge, {IAC, SE, 'y'}})},
      {"an oversized terminal type", Cat({{'x', IAC, SB, TTYPE, 0}, huge, {IAC, SE, 'y'}})},
      {"an oversized one with escaped 0xFF bytes",
       Cat({{'x', IAC, SB, NAWS}, Bytes(40000, IAC), {IAC, SE, 'y'}})},
      // The library would start to decompress the input here, and the keys would be lost.
      {"compression that nobody negotiated", {'x', IAC, SB, COMPRESS2, IAC, SE, 'y'}},
  };
  for (const TelnetRole role : kRoles) {
    for (const auto& c : cases) {
      Line line(role);
      line.telnet.start();
      Bytes data;
      // In pieces too, as TCP delivers it.
      for (size_t at = 0; at < c.bytes.size(); at += 1000) {
        // The last piece is shorter: the first case has 4 + 20000 + 3 bytes, so it comes as twenty
        // pieces of 1000 and one of 7.
        const size_t size = std::min<size_t>(1000, c.bytes.size() - at);
        line.telnet.receive(std::span<const uint8_t>(c.bytes).subspan(at, size), data);
      }
      EXPECT_EQ(data, (Bytes{'x', 'y'})) << Name(role) << ", case " << c.name;
      // An oversized report must be dropped whole. Taking its first two bytes, both 65, would give
      // 16705 columns.
      EXPECT_FALSE(line.telnet.cols()) << Name(role) << ", case " << c.name;
      // The line still works: keys, and a window size reported afterwards.
      data = line.receive({IAC, SB, NAWS, 0, 100, 0, 30, IAC, SE, 0x1B, '[', 'A'});
      EXPECT_EQ(data, (Bytes{0x1B, '[', 'A'})) << Name(role) << ", case " << c.name;
      // The size is learned after the oversized input, which shows that the reader left the
      // subnegotiation and cleared what it had gathered.
      EXPECT_EQ(line.telnet.cols(), 100) << Name(role) << ", case " << c.name;
      EXPECT_EQ(line.telnet.rows(), 30) << Name(role) << ", case " << c.name;
    }
  }
}

}  // namespace
