// The project's includes point one way: the host, the tools and the PC stand-in see of module/
// only its boundary (module/contract/), and the module sees nothing of pc/, board/ or app/; the
// transports see nothing of each other, only the wire they share.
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

// The project headers a source file of the tree includes ("folder/file.h").
std::vector<std::string> ProjectIncludes(const fs::path& file) {
  std::ifstream in(test::SourcePath(file.string()));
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

// The source files below `folder` of the tree, relative to the tree's root.
std::vector<fs::path> SourcesBelow(const std::string& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(test::SourcePath(folder))) {
    if (entry.is_regular_file() && IsSource(entry.path()))
      files.push_back(fs::relative(entry.path(), test::SourcePath("")));
  }
  return files;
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
    ASSERT_TRUE(fs::is_directory(test::SourcePath(c.folder))) << "case " << c.folder;
    const std::vector<fs::path> files = SourcesBelow(c.folder);
    for (const fs::path& file : files) {
      for (const std::string& header : ProjectIncludes(file))
        EXPECT_TRUE(c.allowed(header))
            << "case " << c.folder << ": " << file << " includes " << header;
    }
    EXPECT_FALSE(files.empty()) << "case " << c.folder;
  }
}

// The callers' transports stand side by side: none includes another. Those that link only the
// transport interface (telnet, SSH, the web, door mode's line) include of board/ nothing but
// their own folder, board/caller_line/transport.h, the wire they share (board/wire/: the output
// queue, the telnet reader) and the writer of whole files (which depends on nothing), so that
// what they include is what they link; the wire itself includes no transport and nothing else of
// board/.
TEST(IncludeRules, TransportsStayApart) {
  const std::vector<std::string> transports = {
      "board/telnet",         "board/ssh",     "board/web", "board/door_line",
      "board/sysop_terminal", "board/scripted"};
  enum class Reach {
    InterfaceAndWire,  // links the transport interface, the wire, the writer of whole files
    InterfaceOnly,     // the wire: links the transport interface alone
    TheCore,           // links the board's core
  };
  struct Case {
    const char* folder;
    Reach reach;
  } cases[] = {
      {"board/telnet", Reach::InterfaceAndWire}, {"board/ssh", Reach::InterfaceAndWire},
      {"board/web", Reach::InterfaceAndWire},    {"board/door_line", Reach::InterfaceAndWire},
      {"board/sysop_terminal", Reach::TheCore},  {"board/scripted", Reach::TheCore},
      {"board/wire", Reach::InterfaceOnly},
  };
  for (const auto& c : cases) {
    const std::string own = std::string(c.folder) + "/";
    ASSERT_TRUE(fs::is_directory(test::SourcePath(c.folder))) << "case " << c.folder;
    const std::vector<fs::path> files = SourcesBelow(c.folder);
    for (const fs::path& file : files) {
      for (const std::string& header : ProjectIncludes(file)) {
        if (StartsWith(header, own)) continue;
        for (const std::string& other : transports) {
          EXPECT_FALSE(StartsWith(header, other + "/"))
              << "case " << c.folder << ": " << file << " includes " << header;
        }
        const bool interface =
            !StartsWith(header, "board/") || header == "board/caller_line/transport.h";
        if (c.reach == Reach::InterfaceAndWire) {
          EXPECT_TRUE(interface || StartsWith(header, "board/wire/") ||
                      header == "board/files/whole_file.h")
              << "case " << c.folder << ": " << file << " includes " << header
              << " but links only the transport interface and the wire";
        }
        if (c.reach == Reach::InterfaceOnly) {
          EXPECT_TRUE(interface) << "case " << c.folder << ": " << file << " includes " << header
                                 << " but links only the transport interface";
        }
      }
    }
    EXPECT_FALSE(files.empty()) << "case " << c.folder;
  }
}

// Two files never lean on each other: when a.cpp includes b.h, neither b.h nor b.cpp includes a.h
// (a pair of halves that need each other is one piece, or shares a third header).
TEST(IncludeRules, NoFileIncludesAHeaderThatIncludesItBack) {
  std::map<std::string, std::set<std::string>> includesOf;  // "board/x/a" -> headers of a.h, a.cpp
  for (const char* folder : {"module", "pc", "board", "app"}) {
    for (const fs::path& file : SourcesBelow(folder)) {
      const std::string stem = fs::path(file).replace_extension().string();
      for (const std::string& header : ProjectIncludes(file)) includesOf[stem].insert(header);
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
