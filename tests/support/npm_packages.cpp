/*
 * Tells from files alone which npm packages a script folder lacks, as text for a skip or failure
 * message. An empty string means nothing is missing, and the last function relies on that to join
 * the check for node with the one for the packages.
 */
#include "support/npm_packages.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/needed_programs.h"
#include "support/run_program.h"

namespace test {

namespace {

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

std::string NodeScriptFolder(const std::string& folder) {
  return SourcePath("tests/" + folder);
}

std::string MissingNpmPackages(const std::string& folder,
                               std::initializer_list<const char*> packages) {
  const std::filesystem::path modules =
      std::filesystem::path(NodeScriptFolder(folder)) / "node_modules";
  // scripts/install-npm keeps the lock it installed from: another one is an install out of date.
  const std::string lock =
      FileText(std::filesystem::path(NodeScriptFolder(folder)) / "package-lock.json");
  // A lock file that is missing or empty is not current: without the first test, two absent files
  // would compare equal and pass for an install.
  const bool current = !lock.empty() && FileText(modules / ".installed-lock.json") == lock;
  std::string missing;
  for (const char* package : packages) {
    if (current && std::filesystem::exists(modules / package / "package.json")) continue;
    if (!missing.empty()) missing += ", ";
    missing += std::string(package) + " (npm, in tests/" + folder + ")";
  }
  return missing;
}

std::string MissingForNodeScripts(const std::string& folder,
                                  std::initializer_list<const char*> packages) {
  const std::string node = MissingPrograms({{"node", "nodejs"}});
  const std::string modules = MissingNpmPackages(folder, packages);
  // The separator goes in only when both sides have text, as in "node (nodejs), ws (npm, in
  // tests/xterm)".
  return node + (node.empty() || modules.empty() ? "" : ", ") + modules;
}

}  // namespace test
