// `lightbar --version` prints the one version of the project, the top CMakeLists.txt's, which
// the Debian package takes too.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "support/run_program.h"

namespace {

TEST(Version, IsTheProjectsOwn) {
  std::ifstream in(test::SourcePath("CMakeLists.txt"));
  std::stringstream text;
  text << in.rdbuf();
  std::smatch version;
  const std::string cmake = text.str();
  ASSERT_TRUE(
      std::regex_search(cmake, version, std::regex(R"(project\(lightbar VERSION ([0-9.]+))")))
      << cmake;
  const test::ProgramResult printed = test::RunLightbar({"--version"});
  EXPECT_EQ(printed.status, 0);
  EXPECT_EQ(printed.out, "lightbar " + version[1].str() + "\n");
  EXPECT_EQ(printed.err, "");
}

}  // namespace
