// A screen whose SAUCE record asks for iCE colours, shown to telnet callers of each encoding: a
// CP437 terminal is sent the switch before the screen, a UTF-8 one its bright colours, and
// neither the record.
#include <gtest/gtest.h>

#include <string>

#include "telnet/serve_menus.h"
#include "telnet/serve_process.h"
#include "telnet/telnet_client.h"

namespace {

using test::ServeMenus;

std::string IceSauce() {
  std::string record = "SAUCE00" + std::string(121, '\0');
  record[94] = 1;   // a character screen
  record[95] = 1;   // ANSI
  record[105] = 1;  // iCE colours
  return "\x1A" + record;
}

TEST(ServeIceColours, EachEncodingGetsTheBrightBackground) {
  ServeMenus dirs;
  dirs.menus.write("ART.ANS", "\x1b[5;41mhot\x1b[0m Goodbye\r\n" + IceSauce());
  struct Case {
    const char* encoding;
    bool switched;
    std::string bright;
  } cases[] = {
      {"cp437", true, "\x1b[5;41m"},
      {"utf8", false, "\x1b[101m"},
  };
  for (const auto& c : cases) {
    test::ServeProcess server(
        {"--open", "--menus", dirs.menus.path(), "--menu", "ART", "--encoding", c.encoding});
    test::TelnetClient caller(server.port());
    ASSERT_TRUE(caller.waitFor("Goodbye")) << "case " << c.encoding << ": " << server.log();
    const std::string& sent = caller.data();
    const size_t at = sent.find("\x1b[?33h");
    EXPECT_EQ(at != std::string::npos, c.switched) << "case " << c.encoding;
    if (c.switched) {
      EXPECT_LT(at, sent.find("hot")) << "case " << c.encoding;
    }
    EXPECT_NE(sent.find(c.bright), std::string::npos) << "case " << c.encoding;
    EXPECT_EQ(sent.find("SAUCE"), std::string::npos) << "case " << c.encoding;
  }
}

}  // namespace
