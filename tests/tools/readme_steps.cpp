/*
 * Takes the shell commands of a README section and runs them one at a time in a given directory,
 * with the paths they name swapped for others.
 */
#include "tools/readme_steps.h"

#include <fstream>

namespace test {

std::vector<std::string> ReadmeSteps(const std::string& heading) {
  std::ifstream readme(SourcePath("README.md"));
  std::string line;
  bool inSection = false, inBlock = false;
  std::vector<std::string> commands;
  while (std::getline(readme, line)) {
    if (line.rfind("## ", 0) == 0) inSection = line == heading;
    if (!inSection) continue;
    if (line.rfind("```", 0) == 0) {
      // The closing fence ends the search, so later blocks of the section are not read.
      if (inBlock) break;
      inBlock = true;
      continue;
    }
    if (inBlock && !line.empty() && line[0] != '#') commands.push_back(line);
  }
  return commands;
}

bool IsInteractiveStep(const std::string& command) {
  return command.find(" run ") != std::string::npos ||
         command.find(" serve ") != std::string::npos ||
         command.find(" user ") != std::string::npos || command.rfind("telnet", 0) == 0;
}

ProgramResult RunReadmeStep(const std::string& command, const std::string& directory,
                            const Substitutions& paths) {
  Substitutions all = paths;
  // Comes last, so it also applies to text that the caller's replacements put in.
  all.emplace_back("build/lightbar", BuildPath("lightbar"));
  std::string line = command;
  for (const auto& [from, to] : all)
    for (size_t at = line.find(from); at != std::string::npos; at = line.find(from, at + to.size()))
      line.replace(at, from.size(), to);
  return RunProgram("/bin/sh", {"-c", "cd " + directory + " && " + line});
}

}  // namespace test
