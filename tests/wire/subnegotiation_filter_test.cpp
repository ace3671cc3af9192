/*
 * Feeds telnet streams to the filter and compares what it lets through, first in one call and then
 * one byte per call, so that each possible split is covered. Only window-size subnegotiations are
 * wanted here; others must vanish while the data and commands around them stay as they were.
 */
#include "board/wire/subnegotiation_filter.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint8_t IAC = 255, DO = 253, WILL = 251, SB = 250, SE = 240, NOP = 241;
constexpr uint8_t NAWS = 31, TTYPE = 24;

// The library must see the telnet stream as the client sent it, but for the subnegotiations.
TEST(SubnegotiationFilter, PassesAllButUnwantedAndOversizedSubnegotiations) {
  const size_t cap = board::SubnegotiationFilter::kMaxSubnegotiationBytes;
  // The input has ten filler bytes more than the cap. The expected output keeps the first cap
  // bytes after the option byte and still ends with IAC SE, so the reader behind the filter sees a
  // closed subnegotiation.
  Bytes longNaws = {IAC, SB, NAWS};
  Bytes cutNaws = longNaws;
  for (size_t i = 0; i < cap + 10; ++i) {
    longNaws.push_back('n');
    if (i < cap) cutNaws.push_back('n');
  }
  longNaws.insert(longNaws.end(), {IAC, SE});
  cutNaws.insert(cutNaws.end(), {IAC, SE});
  struct Case {
    const char* name;
    Bytes in;
    Bytes out;
  } cases[] = {
      {"data and commands",
       {'a', IAC, IAC, IAC, NOP, IAC, WILL, TTYPE, 'b'},
       {'a', IAC, IAC, IAC, NOP, IAC, WILL, TTYPE, 'b'}},
      {"an option byte that looks like IAC", {IAC, DO, IAC, 'a'}, {IAC, DO, IAC, 'a'}},
      {"an option byte that looks like SB", {IAC, WILL, SB, 'a'}, {IAC, WILL, SB, 'a'}},
      {"a wanted subnegotiation",
       {IAC, SB, NAWS, 0, IAC, IAC, 0, 30, IAC, SE},
       {IAC, SB, NAWS, 0, IAC, IAC, 0, 30, IAC, SE}},
      {"an unwanted one", {'a', IAC, SB, TTYPE, 0, 'x', IAC, IAC, IAC, SE, 'b'}, {'a', 'b'}},
      {"an unwanted one ended by a command", {IAC, SB, TTYPE, 'x', IAC, NOP, 'b'}, {IAC, NOP, 'b'}},
      {"a wanted one ended by a command",
       {IAC, SB, NAWS, 1, IAC, NOP, 'b'},
       {IAC, SB, NAWS, 1, IAC, SE, IAC, NOP, 'b'}},
      {"a wanted one ended by another subnegotiation",
       {IAC, SB, NAWS, 1, IAC, SB, NAWS, 2, IAC, SE},
       {IAC, SB, NAWS, 1, IAC, SE, IAC, SB, NAWS, 2, IAC, SE}},
      {"a wanted one over the cap", longNaws, cutNaws},
  };
  for (const auto& c : cases) {
    // Whole, and byte by byte: the state carries over.
    board::SubnegotiationFilter whole({NAWS});
    Bytes out;
    whole.filter(c.in, out);
    EXPECT_EQ(out, c.out) << "case " << c.name;
    // A second filter, so that no state from the whole run leaks in. The output is cleared because
    // filter() appends to it.
    board::SubnegotiationFilter bytewise({NAWS});
    out.clear();
    for (uint8_t byte : c.in) bytewise.filter(std::span<const uint8_t>(&byte, 1), out);
    EXPECT_EQ(out, c.out) << "case " << c.name << " byte by byte";
  }
}

}  // namespace
