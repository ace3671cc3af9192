// The npm packages of the tests' node scripts: tests/<folder>/node_modules, installed once by
// scripts/install-npm (which scripts/install-deps runs) from the folder's lock file. The tests
// run the scripts where they are and never run npm: nothing of theirs reaches the network.
#pragma once

#include <initializer_list>
#include <string>

namespace test {

// tests/`folder`, where its scripts run beside their node_modules.
std::string NodeScriptFolder(const std::string& folder);

// The packages of `packages` that tests/`folder`/node_modules lacks, or all of them when they
// were installed from another lock file than the folder's, as "@xterm/headless (npm, in
// tests/xterm)"; empty when all are there. For SKIP_OR_FAIL_IF_MISSING.
std::string MissingNpmPackages(const std::string& folder,
                               std::initializer_list<const char*> packages);

// What running a script of tests/`folder` lacks: node, and the npm packages of `packages`.
std::string MissingForNodeScripts(const std::string& folder,
                                  std::initializer_list<const char*> packages);

}  // namespace test
