/*
 * Tests the built module file from two sides: run as a program of its own, and opened through the
 * loader. The loader must accept the good file and refuse paths that cannot be loaded or hold no
 * module, and it must also refuse a header in memory as soon as one checked field differs.
 */
#include <gtest/gtest.h>

#include "board/host/module_loader.h"
#include "module/frame/entry.h"
#include "support/run_program.h"

namespace {

TEST(ModuleFile, StartedByItselfPrintsTheDosTextAndFails) {
  const auto result = test::RunProgram(test::BuildPath("lightbar.pex"), {});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "ProBoard SDK 2.10\r\n");
}

TEST(ModuleFile, LoaderAcceptsTheBuiltModule) {
  auto module = board::LoadedModule::Open(test::BuildPath("lightbar.pex"));
  EXPECT_EQ(module->header().version, 210);
  EXPECT_EQ(module->hookNames().size(), 3u);
}

TEST(ModuleFile, LoaderRefusesWhatIsNoModule) {
  test::TempDir dir;
  dir.write("text.pex", "just some text\n");
  struct Case {
    const char* name;
    std::string path;
    const char* message;
  } cases[] = {
      {"missing", dir.file("none.pex"), "cannot load module"},
      {"text", dir.file("text.pex"), "cannot load module"},
      {"library", "libm.so.6", "not a module"},
  };
  for (const auto& c : cases) {
    try {
      board::LoadedModule::Open(c.path);
      // Reached when Open returns without throwing; the failure is recorded and the loop goes on
      // to the next case.
      ADD_FAILURE() << "case " << c.name << " loaded";
    } catch (const board::LoadError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
          << "case " << c.name << ": " << error.what();
    }
  }
}

TEST(ModuleFile, LoaderChecksMarkAndVersion) {
  struct Case {
    const char* name;
    void (*change)(lightbar::ModuleHeader&);
  } cases[] = {
      {"mark", [](lightbar::ModuleHeader& h) { h.mark[1] = 'X'; }},
      {"version", [](lightbar::ModuleHeader& h) { h.version = 200; }},
      {"value", [](lightbar::ModuleHeader& h) { h.value2 = 3; }},
  };
  for (const auto& c : cases) {
    // A fresh copy per case, so a single changed field accounts for the throw.
    lightbar::ModuleHeader header = PexModuleHeader;
    c.change(header);
    EXPECT_THROW(board::LoadedModule::InProcess(header, "copy"), board::LoadError) << c.name;
  }
  // The unchanged copy must pass, or a loader that refused every header would satisfy the cases
  // above.
  lightbar::ModuleHeader header = PexModuleHeader;
  EXPECT_NO_THROW(board::LoadedModule::InProcess(header, "copy"));
}

}  // namespace
