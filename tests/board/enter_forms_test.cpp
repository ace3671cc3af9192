// Every form of Enter that clients send is one CR for the host.
#include "board/enter_forms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Only CR followed by LF or NUL folds into one; LF CR stays two. In CR CR LF the first CR stands
// alone and the second takes the LF with it, which makes two.
TEST(EnterForms, EachFormIsOneCr) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::string out;
  } cases[] = {
      {"CR", {"a\rb"}, "a\rb"},
      {"CR LF", {"a\r\nb"}, "a\rb"},
      {"CR NUL", {std::string("a\r\0b", 4)}, "a\rb"},
      {"a lone LF", {"a\nb"}, "a\rb"},
      {"LF LF is two", {"\n\n"}, "\r\r"},
      {"CR CR is two", {"\r\r\n"}, "\r\r"},
      {"CR, then LF in the next read", {"\r", "\n", "x"}, "\rx"},
      {"a NUL alone stays", {std::string("\0x", 2)}, std::string("\0x", 2)},
      {"LF CR is two", {"\n\r"}, "\r\r"},
  };
  for (const auto& c : cases) {
    // One object serves all pieces of a case, since it must remember a CR that ended the previous
    // read.
    board::EnterForms forms;
    std::deque<uint8_t> out;
    for (const auto& piece : c.pieces)
      forms.take({reinterpret_cast<const uint8_t*>(piece.data()), piece.size()}, out);
    EXPECT_EQ(std::string(out.begin(), out.end()), c.out) << "case " << c.name;
  }
}

}  // namespace
