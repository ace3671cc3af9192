// The tests' node scripts: a folder of tests/ copied into the build tree, with its npm packages
// installed there by `npm ci`.
#pragma once

#include <string>
#include <vector>

namespace test {

// Copies `files` of tests/`source` into build/`target` and runs `npm ci` there when its lock
// file changed or `package` is not installed. Tests that share the folder may run side by side:
// one prepares it while the others wait. The folder's path; empty, with `why`, when npm failed.
std::string PrepareNpmDirectory(const std::string& npm, const std::string& source,
                                const std::string& target, const std::vector<std::string>& files,
                                const std::string& package, std::string& why);

}  // namespace test
