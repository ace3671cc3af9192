// The manual page (dist/lightbar.1, installed by the package) names every command and every
// option that the program's own --help lists, each in a section about that command, so that an
// option added to the program and left out of the page is caught.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "support/run_program.h"

namespace {

// The names listed under "Subcommands:" in a help text.
std::vector<std::string> Subcommands(const std::string& help) {
  std::vector<std::string> names;
  const size_t from = help.find("Subcommands:\n");
  if (from == std::string::npos) return names;
  std::istringstream lines(help.substr(from + 13));
  const std::regex entry(R"(^  ([a-z][a-z0-9-]*)\s)");
  for (std::string line; std::getline(lines, line) && !line.empty();) {
    std::smatch match;
    if (std::regex_search(line, match, entry)) names.push_back(match[1]);
  }
  return names;
}

// The long options of a help text's "Options:" lines, --help left out.
std::vector<std::string> Options(const std::string& help) {
  std::vector<std::string> options;
  const std::regex entry(R"(^  (?:-[a-zA-Z],)?(--[a-z0-9][a-z0-9-]*))");
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_search(line, match, entry) && match[1] != "--help") options.push_back(match[1]);
  }
  return options;
}

// The page's text with roff's "\-" as "-" and its font changes left out, and its sections (.SH,
// .SS) by heading.
struct ManPage {
  std::string text;
  std::vector<std::pair<std::string, std::string>> sections;
};

ManPage ReadManPage() {
  std::ifstream in(test::SourcePath("dist/lightbar.1"));
  std::stringstream raw;
  raw << in.rdbuf();
  ManPage page;
  page.text = std::regex_replace(std::regex_replace(raw.str(), std::regex(R"(\\f[BIRP])"), ""),
                                 std::regex(R"(\\-)"), "-");
  std::istringstream lines(page.text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(".SH", 0) == 0 || line.rfind(".SS", 0) == 0)
      page.sections.emplace_back(line.substr(4), "");
    else if (!page.sections.empty())
      page.sections.back().second += line + "\n";
  }
  return page;
}

bool Names(const std::string& text, const std::string& option) {
  return std::regex_search(text, std::regex(option + "($|[^a-z0-9-])"));
}

TEST(ManPage, NamesEveryCommandAndEachOfItsOptionsInItsSection) {
  const ManPage page = ReadManPage();
  const test::ProgramResult top = test::RunLightbar({"--help"});
  ASSERT_EQ(top.status, 0) << top.err;
  for (const std::string& option : Options(top.out))
    EXPECT_TRUE(Names(page.text, option)) << "lightbar " << option;
  const std::vector<std::string> commands = Subcommands(top.out);
  ASSERT_GE(commands.size(), 8u) << top.out;
  for (const std::string& command : commands) {
    // The sections whose heading names the command ("lightbar serve", "Caller options of call,
    // run and serve").
    std::string about;
    const std::regex word("(^|[^a-z])" + command + "($|[^a-z])");
    for (const auto& [heading, body] : page.sections)
      if (std::regex_search(heading, word)) about += body;
    EXPECT_FALSE(about.empty()) << "no section of the manual page is about " << command;
    const test::ProgramResult help = test::RunLightbar({command, "--help"});
    ASSERT_EQ(help.status, 0) << command << ": " << help.err;
    std::vector<std::pair<std::string, std::string>> helps = {{command, help.out}};
    for (const std::string& sub : Subcommands(help.out)) {
      const test::ProgramResult subHelp = test::RunLightbar({command, sub, "--help"});
      EXPECT_TRUE(std::regex_search(about, std::regex("\\b" + sub + "\\b")))
          << "lightbar " << command << " " << sub;
      helps.emplace_back(command + " " + sub, subHelp.out);
    }
    for (const auto& [name, text] : helps)
      for (const std::string& option : Options(text))
        EXPECT_TRUE(Names(about, option)) << "lightbar " << name << " " << option;
  }
}

}  // namespace
