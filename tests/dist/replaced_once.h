// A setting's edit in a text that a test takes from the sources or the system (the README's
// configuration, a settings file): the one place of `from` replaced by `to`. A text without it,
// or with it twice, fails the test, so that the text and the test cannot drift apart unseen.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace test {

inline std::string ReplacedOnce(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << "no " << from << " in\n" << text;
  EXPECT_EQ(text.find(from, at + 1), std::string::npos) << "two " << from << " in\n" << text;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

}  // namespace test
