// The project's includes point one way: the host, the tools and the PC stand-in see of module/
// only its boundary (module/contract/), and the module sees nothing of pc/, board/ or app/; the
// transports see nothing of each other.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;

// The project headers a source file includes ("folder/file.h").
std::vector<std::string> ProjectIncludes(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> includes;
  const std::string prefix = "#include \"";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) != 0) continue;
    const size_t end = line.find('"', prefix.size());
    if (end != std::string::npos)
      includes.push_back(line.substr(prefix.size(), end - prefix.size()));
  }
  return includes;
}

bool IsSource(const fs::path& file) {
  const std::string ext = file.extension().string();
  return ext == ".h" || ext == ".cpp" || ext == ".c" || ext == ".in";
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

// glm check walks the blocks with the module's own direction search (its static library), so
// that the tool and the module cannot disagree on the rule.
bool IsModuleRuleForTools(const std::string& header) {
  return header == "module/lightbar/direction.h" || header == "module/menu/hotkey_list.h";
}

TEST(IncludeRules, EachLayerIncludesOnlyWhatItMay) {
  struct Case {
    const char* folder;
    // True when a file in `folder` may include `header`.
    bool (*allowed)(const std::string& header);
  } cases[] = {
      {"module/contract",
       [](const std::string& h) {
         return StartsWith(h, "module/contract/") || h.find('/') == std::string::npos;
       }},
      {"module",
       [](const std::string& h) {
         return !StartsWith(h, "pc/") && !StartsWith(h, "board/") && !StartsWith(h, "app/");
       }},
      {"pc",
       [](const std::string& h) {
         return !StartsWith(h, "board/") && !StartsWith(h, "app/") &&
                (!StartsWith(h, "module/") || StartsWith(h, "module/contract/"));
       }},
      {"board",
       [](const std::string& h) {
         return !StartsWith(h, "app/") &&
                (!StartsWith(h, "module/") || StartsWith(h, "module/contract/"));
       }},
      {"app",
       [](const std::string& h) {
         return !StartsWith(h, "module/") || StartsWith(h, "module/contract/") ||
                IsModuleRuleForTools(h);
       }},
  };
  for (const auto& c : cases) {
    const fs::path root = test::SourcePath(c.folder);
    ASSERT_TRUE(fs::is_directory(root)) << "case " << c.folder;
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file() || !IsSource(entry.path())) continue;
      ++files;
      for (const std::string& header : ProjectIncludes(entry.path()))
        EXPECT_TRUE(c.allowed(header))
            << "case " << c.folder << ": " << fs::relative(entry.path(), test::SourcePath(""))
            << " includes " << header;
    }
    EXPECT_GT(files, 0u) << "case " << c.folder;
  }
}

// The callers' transports stand side by side: none includes another. Those that link only the
// transport interface (telnet, SSH, the web) include of board/ nothing but their own folder and
// board/caller_line/transport.h (and the writer of whole files, which depends on nothing), so
// that what they include is what they link.
TEST(IncludeRules, TransportsStayApart) {
  const std::vector<std::string> transports = {
      "board/telnet",         "board/ssh",     "board/web", "board/door_line",
      "board/sysop_terminal", "board/scripted"};
  struct Case {
    const char* folder;
    bool interfaceOnly;  // links lightbar_transport, not the board's core
  } cases[] = {
      {"board/telnet", true},
      {"board/ssh", true},
      {"board/web", true},
      {"board/door_line", true},
      {"board/sysop_terminal", false},
      {"board/scripted", false},
  };
  for (const auto& c : cases) {
    const std::string own = std::string(c.folder) + "/";
    const fs::path root = test::SourcePath(c.folder);
    ASSERT_TRUE(fs::is_directory(root)) << "case " << c.folder;
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file() || !IsSource(entry.path())) continue;
      ++files;
      const fs::path file = fs::relative(entry.path(), test::SourcePath(""));
      for (const std::string& header : ProjectIncludes(entry.path())) {
        if (StartsWith(header, own)) continue;
        for (const std::string& other : transports) {
          EXPECT_FALSE(StartsWith(header, other + "/"))
              << "case " << c.folder << ": " << file << " includes " << header;
        }
        if (c.interfaceOnly) {
          EXPECT_TRUE(!StartsWith(header, "board/") || header == "board/caller_line/transport.h" ||
                      header == "board/files/whole_file.h")
              << "case " << c.folder << ": " << file << " includes " << header
              << " but links only the transport interface";
        }
      }
    }
    EXPECT_GT(files, 0u) << "case " << c.folder;
  }
}

// Two files never lean on each other: when a.cpp includes b.h, neither b.h nor b.cpp includes a.h
// (a pair of halves that need each other is one piece, or shares a third header).
TEST(IncludeRules, NoFileIncludesAHeaderThatIncludesItBack) {
  std::map<std::string, std::set<std::string>> includesOf;  // "board/x/a" -> headers of a.h, a.cpp
  for (const char* folder : {"module", "pc", "board", "app"}) {
    for (const auto& entry : fs::recursive_directory_iterator(test::SourcePath(folder))) {
      if (!entry.is_regular_file() || !IsSource(entry.path())) continue;
      fs::path stem = fs::relative(entry.path(), test::SourcePath(""));
      stem.replace_extension();
      for (const std::string& header : ProjectIncludes(entry.path()))
        includesOf[stem.string()].insert(header);
    }
  }
  for (const auto& [stem, headers] : includesOf) {
    for (const std::string& header : headers) {
      std::string other = fs::path(header).replace_extension().string();
      if (other == stem || !includesOf.count(other)) continue;
      EXPECT_FALSE(includesOf[other].count(stem + ".h"))
          << stem << " includes " << header << ", and " << other << " includes " << stem << ".h";
    }
  }
}

}  // namespace
