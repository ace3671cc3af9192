// The control socket's pure parts: the request lines, the node table, the watch's frames.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "board/control/control_request.h"
#include "board/control/node_status.h"
#include "board/control/screen_frame.h"
#include "pc/memory.h"

namespace {

using board::ControlRequest;
using board::ControlRequestReader;
using board::ControlVerb;

// Each table line goes through ParseRequest. A refused line must give an Error. An accepted one
// must match field by field, and is then written out by RequestLine and read by a fresh reader,
// which ties the writer and the parser to one format.
TEST(ControlRequest, LinesAreParsedOrRefused) {
  // Node 0 stands for no single node: "nodes" and "say all" both yield 0, so "watch 0" is refused.
  // Exactly one space separates the node from the text, so three spaces after "say 2" leave two in
  // the text. The text may be left out for "end" but not for "say", and an escape byte or a
  // non-ASCII byte in it refuses the line.
  struct Case {
    const char* line;
    std::optional<ControlRequest> request;  // none: an error
  } cases[] = {
      {"nodes", ControlRequest{ControlVerb::Nodes, 0, ""}},
      {"watch 3", ControlRequest{ControlVerb::Watch, 3, ""}},
      {"end 12", ControlRequest{ControlVerb::End, 12, ""}},
      {"end 12 Bye for now", ControlRequest{ControlVerb::End, 12, "Bye for now"}},
      {"say all System going down in 5 minutes",
       ControlRequest{ControlVerb::Say, 0, "System going down in 5 minutes"}},
      {"say 2   two spaces kept", ControlRequest{ControlVerb::Say, 2, "  two spaces kept"}},
      {"", std::nullopt},
      {"hello", std::nullopt},
      {"nodes 1", std::nullopt},
      {"watch", std::nullopt},
      {"watch 0", std::nullopt},
      {"watch -1", std::nullopt},
      {"watch 1x", std::nullopt},
      {"watch 99999999999", std::nullopt},
      {"watch 1 2", std::nullopt},
      {"end all", std::nullopt},
      {"say 1", std::nullopt},
      {"say 1 a\x1b[2Jb", std::nullopt},
      {"say 1 caf\xc3\xa9", std::nullopt},
  };
  for (const Case& c : cases) {
    const ControlRequestReader::Step step = board::ParseRequest(c.line);
    if (!c.request) {
      EXPECT_TRUE(std::holds_alternative<ControlRequestReader::Error>(step)) << c.line;
      continue;
    }
    // This must be an ASSERT, because std::get below throws when the step holds another
    // alternative.
    ASSERT_TRUE(std::holds_alternative<ControlRequest>(step)) << c.line;
    const auto& got = std::get<ControlRequest>(step);
    EXPECT_EQ(got.verb, c.request->verb) << c.line;
    EXPECT_EQ(got.node, c.request->node) << c.line;
    EXPECT_EQ(got.text, c.request->text) << c.line;
    // What the commands write reads back as the same request.
    ControlRequestReader reader;
    // RequestLine has to supply the line feed itself; without it the reader would still be waiting
    // and return monostate.
    const auto again = reader.feed(board::RequestLine(got));
    ASSERT_TRUE(std::holds_alternative<ControlRequest>(again)) << c.line;
    EXPECT_EQ(std::get<ControlRequest>(again).text, got.text) << c.line;
  }
}

TEST(ControlRequest, TheReaderWaitsForAWholeLineWithinTheCap) {
  ControlRequestReader pieces;
  EXPECT_TRUE(std::holds_alternative<std::monostate>(pieces.feed("wat")));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(pieces.feed("ch 4")));
  const auto whole = pieces.feed("\n");
  ASSERT_TRUE(std::holds_alternative<ControlRequest>(whole));
  EXPECT_EQ(std::get<ControlRequest>(whole).node, 4);

  ControlRequestReader flood;
  const std::string big(board::kMaxRequest, 'a');
  // 100 bytes with no line feed are still a possible request; the next feed brings the total to
  // kMaxRequest + 100, and the reader gives up instead of buffering on.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(flood.feed(big.substr(0, 100))));
  EXPECT_TRUE(std::holds_alternative<ControlRequestReader::Error>(flood.feed(big)));
  // A line of exactly the cap, its line feed counted, is still taken.
  ControlRequestReader atCap;
  const std::string line = "say 1 " + std::string(board::kMaxSayText, 'x');
  // "say 1 " takes 6 bytes and the line feed 1, so kMaxSayText + 7 must fit in kMaxRequest.
  // Raising the text limit alone can fail here.
  ASSERT_LE(line.size() + 1, board::kMaxRequest);
  EXPECT_TRUE(std::holds_alternative<ControlRequest>(atCap.feed(line + "\n")));
  // Two requests on one connection are one too many.
  ControlRequestReader two;
  EXPECT_TRUE(std::holds_alternative<ControlRequestReader::Error>(two.feed("nodes\nnodes\n")));
  EXPECT_FALSE(two.ended().text.empty());
  EXPECT_EQ(board::ErrorLine("x"), "error x\n");
  EXPECT_EQ(board::OkLine(), "ok\n");
}

// The table covers nodes 5 to 7 (first node 5, three slots): 6 is used, 5 stays idle and reads as
// empty, and 8 lies just past the end. The table must be in shared memory, or the writes of the
// forked child would stay in its own copy.
TEST(NodeStatusTable, ANodeWritesItsSlotAndTheServerReadsIt) {
  auto table = board::NodeStatusTable::Shared(5, 3);
  ASSERT_TRUE(table);
  table->begin(6, "10.0.0.1:4000", "ssh", 1000);
  EXPECT_FALSE(table->read(5));
  EXPECT_FALSE(table->read(8));  // outside the table
  table->setUser(8, "nobody");   // and no harm done
  // A node process writes; the server sees it.
  const pid_t child = fork();
  if (child == 0) {
    table->setUser(6, "alice");
    table->setWhere(6, "door " + std::string(200, 'x'));  // cut to the slot
    table->setTerminal(6, "utf8", 100, 30);
    table->setCounts(6, 12, 3400, 5000);
    // _exit skips the exit handlers and stdio flushing inherited from the parent, and keeps the
    // child from running the rest of the test.
    _exit(0);
  }
  int status = 0;
  // Waiting for the child to exit puts all its writes before the read below.
  waitpid(child, &status, 0);
  const auto read = table->read(6);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->user, "alice");
  // The peer and transport come from the parent's begin(), so the child's setters must leave them
  // alone.
  EXPECT_EQ(read->peer, "10.0.0.1:4000");
  EXPECT_EQ(read->transport, "ssh");
  // "door " and 200 more characters make 205, cut to one byte less than the slot's text size.
  EXPECT_EQ(read->where.size(), board::NodeStatusTable::kTextBytes - 1);
  EXPECT_EQ(read->encoding, "utf8");
  EXPECT_EQ(read->cols, 100);
  EXPECT_EQ(read->bytesOut, 3400u);
  EXPECT_EQ(read->lastInputMs, 5000);
  EXPECT_EQ(table->busy().size(), 1u);
  // A new call on the node starts from a clean slot.
  table->end(6);
  EXPECT_TRUE(table->busy().empty());
  // begin() must reset what the child wrote: the user and the byte count are cleared, and the
  // place goes back to "login".
  table->begin(6, "10.0.0.2:1", "telnet", 2000);
  EXPECT_EQ(table->read(6)->user, "");
  EXPECT_EQ(table->read(6)->where, "login");
  EXPECT_EQ(table->read(6)->bytesOut, 0u);
}

TEST(ScreenFrame, FramesPassThroughPiecesAndBadBytesBreakTheStream) {
  pc::Memory memory;
  pc::TextScreen screen(memory);
  screen.setMode(40, 3);
  // A cell holds the attribute in its high byte and the character in its low byte: 0x1F is white
  // (15) on blue (1), and 0xC9 is the code page 437 corner that becomes U+2554.
  screen.setCell(1, 1, 0x1F00 | 0xC9);  // a box corner, bright white on blue
  screen.setCell(2, 1, 0x0700 | 'A');
  screen.setCursor(5, 2);
  const board::ScreenFrame frame = board::FrameOf(screen);
  const std::string bytes = board::FrameBytes(frame) + board::EndedLine("the call ended: sysop");
  board::ScreenFrameReader reader;
  // Feeding single bytes tries every possible split, within the header, the cells and the closing
  // line.
  for (const char c : bytes) ASSERT_TRUE(reader.feed(std::string(1, c)));
  const auto got = reader.frame();
  ASSERT_TRUE(got);
  EXPECT_TRUE(*got == frame);
  ASSERT_TRUE(reader.ended());
  EXPECT_EQ(reader.ended()->why, "the call ended: sysop");

  // Drawn whole for a UTF-8 terminal: the glyph as its character, the colour, the cursor.
  const std::string drawn = board::DrawFrame(frame, nullptr, true);
  EXPECT_NE(drawn.find("\xe2\x95\x94"), std::string::npos);  // U+2554
  EXPECT_NE(drawn.find("\x1b[2J"), std::string::npos);
  // The terminal sequence puts the row first, so setCursor(5, 2) ends the drawing as "2;5", six
  // bytes in all.
  EXPECT_EQ(drawn.substr(drawn.size() - 6), "\x1b[2;5H");
  EXPECT_NE(board::DrawFrame(frame, nullptr, false).find('\xc9'), std::string::npos);
  // Over the same frame only the cursor moves; over a changed row, only that row.
  EXPECT_EQ(board::DrawFrame(frame, &frame, true).find("\x1b[1;1H"), std::string::npos);
  board::ScreenFrame changed = frame;
  // Cells run row by row, 40 to a row, so index 80 is the first column of row 3, which the diff
  // addresses as "3;1".
  changed.cells[40 * 2] = 0x0700 | 'Z';
  const std::string diff = board::DrawFrame(changed, &frame, true);
  EXPECT_NE(diff.find("\x1b[3;1H"), std::string::npos);
  EXPECT_EQ(diff.find("\x1b[1;1H"), std::string::npos);

  // Each header is refused as soon as its line is read, with no cell data after it: a first number
  // of 0 or 9999, an unknown word, or an extra field.
  for (const char* bad :
       {"screen 0 1 1 1\n", "screen 9999 1 1 1\n", "frame 1 1 1 1\n", "screen 1 1 1 1 extra\n"}) {
    board::ScreenFrameReader broken;
    EXPECT_FALSE(broken.feed(bad)) << bad;
    EXPECT_FALSE(broken.frame()) << bad;
  }
}

}  // namespace
