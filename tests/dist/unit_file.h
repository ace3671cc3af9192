// A systemd unit and its environment file read as systemd reads them, so that a test can run
// the service's own command lines on a machine where systemd is not the first process.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace test {

struct UnitFile {
  // Every KEY=VALUE of the [Service] section in order, continued lines joined.
  std::vector<std::pair<std::string, std::string>> service;

  // The values of KEY, in order; the last one.
  std::vector<std::string> all(const std::string& key) const;
  std::string last(const std::string& key) const;
};

UnitFile ReadUnit(const std::string& text);

// NAME=VALUE lines, a value in single or double quotes taken whole; comments and blank lines
// skipped.
std::map<std::string, std::string> ReadEnvironmentFile(const std::string& text);

// An Exec*= command line as its words: quotes group, "$$" is "$", "${NAME}" is the variable's
// value inside its word, and "$NAME" alone as a word is the value split at white space.
std::vector<std::string> ExpandCommand(const std::string& line,
                                       const std::map<std::string, std::string>& env);

}  // namespace test
