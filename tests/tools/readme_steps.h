// The README's walkthroughs: the commands of a section's first shell block, and each run as a
// user would run it, with the paths the walkthrough names replaced by the test's own.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/run_program.h"

namespace test {

using Substitutions = std::vector<std::pair<std::string, std::string>>;

// The command lines of the first ```sh block of the README's section `heading` ("## ..."),
// comments left out.
std::vector<std::string> ReadmeSteps(const std::string& heading);

// Whether the step is a session with a person at the keyboard or a caller, or a password
// prompt, which a test cannot run.
bool IsInteractiveStep(const std::string& command);

// Runs the step with /bin/sh in `directory`, `build/lightbar` and each of `paths` replaced.
ProgramResult RunReadmeStep(const std::string& command, const std::string& directory,
                            const Substitutions& paths);

}  // namespace test
