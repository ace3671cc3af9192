/*
 * Searches PATH for the programs a test needs and tells whether the tests run under CI, which
 * decides if a lack skips the test or fails it.
 */
#include "support/needed_programs.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string_view>

namespace test {

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = dir + "/" + name;
    // The first match in PATH order wins. Empty entries, which a shell takes as the current
    // directory, are passed over.
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

std::string MissingPrograms(std::initializer_list<NeededProgram> programs) {
  std::string missing;
  for (const NeededProgram& program : programs) {
    if (!FindProgram(program.name).empty()) continue;
    if (!missing.empty()) missing += ", ";
    missing += std::string(program.name) + " (" + program.package + ")";
  }
  return missing;
}

bool UnderCi() {
  const char* ci = std::getenv("CI");
  const std::string_view value = ci ? ci : "";
  return value == "true" || value == "1";
}

}  // namespace test
