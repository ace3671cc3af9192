#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "support/run_program.h"

namespace {

using nlohmann::json;

// The module anchors an option to the first place its text stands on the screen: on the sample
// screen every option text, the global menu's included, must stand exactly once.
TEST(SampleMenus, EveryOptionTextStandsOnceOnTheMainScreen) {
  const std::string menus = test::BuildPath("samples/menus");
  // A caller without the capability: the module returns at once and leaves the menu screen.
  const auto result =
      test::RunLightbar({"call", "--menus", menus, "--menu", "MAIN", "--settings", "1"});
  ASSERT_EQ(result.status, 0) << result.err;
  const json report = json::parse(result.out);
  std::string screen;
  for (const auto& row : report["screen"]["chars"]) screen += row.get<std::string>();
  for (const char* menu : {"MAIN", "GLOBAL"}) {
    std::ifstream in(test::SourcePath(std::string("samples/") + menu + ".menu.json"));
    const json source = json::parse(in);
    for (const auto& item : source["items"]) {
      const std::string text = item["text"];
      const size_t first = screen.find(text);
      EXPECT_NE(first, std::string::npos) << menu << ": " << text;
      EXPECT_EQ(screen.find(text, first + 1), std::string::npos)
          << menu << ": " << text << " twice";
    }
  }
}

}  // namespace
