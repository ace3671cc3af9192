// The systemd unit in dist/: systemd reads it without a complaint, and its own review of the
// unit's sandboxing rates the exposure low, so a change that drops the hardening is caught.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/needed_programs.h"
#include "support/run_program.h"

namespace {

TEST(ServiceUnit, SystemdReadsItAndRatesItsExposureLow) {
  SKIP_OR_FAIL_IF_MISSING(test::MissingPrograms({{"systemd-analyze", "systemd"}}));
  const std::string analyze = test::FindProgram("systemd-analyze");
  std::ifstream in(test::SourcePath("dist/lightbar.service"));
  std::stringstream text;
  text << in.rdbuf();
  std::string unit = text.str();
  // The unit names the installed program; systemd checks that it exists.
  const std::string installed = "/usr/bin/lightbar";
  const size_t at = unit.find(installed);
  ASSERT_NE(at, std::string::npos) << unit;
  unit.replace(at, installed.size(), test::BuildPath("lightbar"));
  test::TempDir dir;
  dir.write("lightbar.service", unit);

  // Its manual page is not installed here (the package test checks it installed).
  const test::ProgramResult verify =
      test::RunProgram(analyze, {"verify", "--man=no", dir.file("lightbar.service")});
  EXPECT_EQ(verify.status, 0) << verify.err;
  EXPECT_EQ(verify.err, "");
  // The threshold is in tenths of the exposure that systemd shows (0.0 to 10.0): at most 2.0.
  const test::ProgramResult review = test::RunProgram(
      analyze,
      {"security", "--offline=yes", "--threshold=20", "--no-pager", dir.file("lightbar.service")});
  EXPECT_EQ(review.status, 0) << review.out << review.err;
  EXPECT_NE(review.out.find("Overall exposure level"), std::string::npos) << review.out;
}

}  // namespace
