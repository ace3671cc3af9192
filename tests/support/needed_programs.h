// The real clients and servers some tests start (telnet, tmux, OpenSSH, Chromium, node), and the
// npm packages of their node scripts (support/npm_packages.h). Where
// one is missing the test is skipped on a developer's machine, but fails under CI (CI=true, as
// .ci/run sets it), where scripts/install-deps has installed them all: a CI machine without a
// browser does not pass by never starting one.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace test {

// The full path of a program found on PATH; empty when there is none.
std::string FindProgram(const std::string& name);

struct NeededProgram {
  const char* name;     // as found on PATH
  const char* package;  // the Debian package that brings it
};

// The programs of `programs` that are not on PATH, as "telnet (inetutils-telnet), tmux (tmux)";
// empty when all are there.
std::string MissingPrograms(std::initializer_list<NeededProgram> programs);

// The tests run under CI: the environment variable CI is "true" (or "1").
bool UnderCi();

}  // namespace test

// Ends the test when `missing` (what the test needs and lacks, named) is not empty: a skip on a
// developer's machine, a failure under CI. For a test's body or its fixture's SetUp.
#define SKIP_OR_FAIL_IF_MISSING(missing)                                                         \
  do {                                                                                           \
    if (const std::string needed_missing_ = (missing); !needed_missing_.empty()) {               \
      if (::test::UnderCi())                                                                     \
        GTEST_FAIL() << "missing under CI: " << needed_missing_ << "; run scripts/install-deps"; \
      GTEST_SKIP() << "missing: " << needed_missing_ << "; run scripts/install-deps";            \
    }                                                                                            \
  } while (false)
