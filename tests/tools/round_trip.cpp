/*
 * Runs the program twice in one temporary directory, with the JSON printed by the first run as the
 * source for the second.
 */
#include "tools/round_trip.h"

#include <gtest/gtest.h>

#include "support/run_program.h"

namespace test {

std::string ShowThenMake(const std::string& tool, const std::string& bytes,
                         const std::string& name) {
  TempDir dir;
  dir.write("IN", bytes);
  const auto shown = RunLightbar({tool, "show", "--json", dir.file("IN")});
  // EXPECT, because ASSERT works only in functions returning void; the later steps still run after
  // a failure.
  EXPECT_EQ(shown.status, 0) << "case " << name << ": " << shown.err;
  dir.write("src.json", shown.out);
  const auto made = RunLightbar({tool, "make", dir.file("src.json"), "-o", dir.file("OUT")});
  EXPECT_EQ(made.status, 0) << "case " << name << ": " << made.err;
  return dir.read("OUT");
}

}  // namespace test
