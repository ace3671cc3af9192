#include "support/needed_programs.h"

#include <gtest/gtest-spi.h>

#include <cstdlib>
#include <optional>

namespace {

// The environment variable CI set for the life of the object, then as it was.
class CiVariable {
 public:
  explicit CiVariable(const char* value) {
    if (const char* old = std::getenv("CI")) old_ = old;
    setenv("CI", value, 1);
  }
  ~CiVariable() {
    if (old_)
      setenv("CI", old_->c_str(), 1);
    else
      unsetenv("CI");
  }
  CiVariable(const CiVariable&) = delete;
  CiVariable& operator=(const CiVariable&) = delete;

 private:
  std::optional<std::string> old_;
};

void NeedsAProgramThatNoMachineHas() {
  SKIP_OR_FAIL_IF_MISSING(test::MissingPrograms(
      {{"sh", "dash"}, {"lightbar-no-such-client", "lightbar-no-such-package"}}));
}

TEST(NeededPrograms, AMissingProgramIsNamedWithItsPackage) {
  EXPECT_EQ(test::MissingPrograms({{"sh", "dash"}}), "");
  EXPECT_EQ(
      test::MissingPrograms(
          {{"lightbar-no-such-client", "p"}, {"sh", "dash"}, {"lightbar-no-such-server", "q"}}),
      "lightbar-no-such-client (p), lightbar-no-such-server (q)");
}

// Under CI a test that lacks a program fails, and says which one; a machine without CI skips.
TEST(NeededPrograms, UnderCiAMissingProgramIsAFailure) {
  struct Case {
    const char* ci;
    bool underCi;
  } cases[] = {{"true", true}, {"1", true}, {"false", false}, {"", false}};
  for (const Case& c : cases) {
    const CiVariable ci(c.ci);
    EXPECT_EQ(test::UnderCi(), c.underCi) << "case CI=" << c.ci;
  }
  const CiVariable ci("true");
  EXPECT_FATAL_FAILURE(NeedsAProgramThatNoMachineHas(),
                       "missing under CI: lightbar-no-such-client (lightbar-no-such-package)");
}

}  // namespace
