/*
 * Tests how the module finds out which multitasker it runs under and how it then gives up its time
 * slice. Each case builds a fake host with a chosen PC environment and puts a recorder in the host
 * table's interrupt slot, so the exact interrupts can be compared as well as the answer.
 * DetectMultitasker asks its questions in a fixed order, stops at the first yes and stores the
 * kind globally; ReleaseTimeSlice picks its service by that stored kind. The store therefore has
 * to be reset before detecting under another environment.
 */
#include "module/input/multitasker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module/host/host.h"
#include "support/fake_host.h"

namespace {

using lightbar::HostSlot;
using lightbar::Multitasker;

// The defaulted comparison lets whole lists of calls be compared at once. Registers not named in a
// case are 0 and are compared too.
struct Interrupt {
  int number = 0;
  uint16_t ax = 0, cx = 0, dx = 0;
  bool operator==(const Interrupt&) const = default;
};

// Lets a failed comparison print the calls in hex instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Interrupt& i) {
  return out << std::hex << "int " << i.number << " ax " << i.ax << " cx " << i.cx << " dx "
             << i.dx;
}

// Records every interrupt the module makes, then passes it on to the fake host's PC.
std::vector<Interrupt> interrupts;
// Global, like the list, because the recorder is a lambda without captures and has no other way to
// reach it.
lightbar::SlotType<HostSlot::Interrupt>::Fn passOn = nullptr;

// Call this once for a host and after the host is built. A second call would save the recorder
// itself as the handler to pass on to, and the next interrupt would then recurse without end.
void RecordInterrupts() {
  interrupts.clear();
  passOn = lightbar::HostTable().get<HostSlot::Interrupt>();
  lightbar::HostTable().set<HostSlot::Interrupt>(
      [](uint8_t number, lightbar::HostRegisters* registers) {
        // Recorded before passing on, because the handler answers by changing the same registers.
        interrupts.push_back({number, registers->ax, registers->cx, registers->dx});
        passOn(number, registers);
      });
}

pc::Environment Env(uint8_t dosMajor, uint8_t dosMinor, uint8_t windowsCheck = 0,
                    bool desqview = false) {
  pc::Environment env;
  env.dosMajor = dosMajor;
  env.dosMinor = dosMinor;
  env.windowsCheck = windowsCheck;
  env.desqview = desqview;
  return env;
}

pc::Environment Named(const char* name) {
  pc::Environment env;
  pc::Environment::Named(name, env);
  return env;
}

// Clears the stored kind, which would otherwise decide the outcome of the next test.
class MultitaskerTest : public ::testing::Test {
 protected:
  void SetUp() override { lightbar::ResetMultitasker(); }
  void TearDown() override { lightbar::ResetMultitasker(); }
};

// The order is Windows, OS/2 up to 20.09, OS/2 from 20.10, then DESQview. The two OS/2 questions
// are separate DOS version calls, so 20.09 is settled after 2 interrupts and 20.10 after 3.
TEST_F(MultitaskerTest, ProbesInOrderAndTheFirstYesWins) {
  struct Case {
    const char* name;
    pc::Environment env;
    Multitasker kind;
    // Both OS/2 kinds give the same name, so only the stored kind tells them apart.
    std::string shortName;
    // How many entries of allProbes are made, counted from the front; 4 means that the last
    // question was reached, whether or not it said yes.
    size_t probes;
  } cases[] = {
      {"plain DOS", Env(6, 22), Multitasker::None, "", 4},
      {"DOS 10.x is no OS/2", Env(10, 50), Multitasker::None, "", 4},
      {"OS/2 20.00", Env(20, 0), Multitasker::Os2, "OS/2", 2},
      {"OS/2 20.09", Env(20, 9), Multitasker::Os2, "OS/2", 2},
      {"OS/2 20.10", Env(20, 10), Multitasker::Os2Vdm, "OS/2", 3},
      {"OS/2 21.00", Env(21, 0), Multitasker::Os2Vdm, "OS/2", 3},
      {"Windows AL 01", Env(7, 10, 0x01), Multitasker::None, "", 4},
      {"Windows AL 02", Env(7, 10, 0x02), Multitasker::None, "", 4},
      {"Windows AL 80", Env(7, 10, 0x80), Multitasker::None, "", 4},
      {"Windows AL FF", Env(7, 10, 0xFF), Multitasker::None, "", 4},
      {"Windows AL 03", Env(7, 10, 0x03), Multitasker::Windows, "Win3", 1},
      {"Windows AL 04", Env(7, 10, 0x04), Multitasker::Windows, "Win3", 1},
      {"Windows beats OS/2", Env(20, 30, 0x04), Multitasker::Windows, "Win3", 1},
      {"DESQview", Env(6, 22, 0, true), Multitasker::DesqView, "DV", 4},
      {"OS/2 beats DESQview", Env(20, 9, 0, true), Multitasker::Os2, "OS/2", 2},
      {"Windows beats DESQview", Env(7, 10, 0x03, true), Multitasker::Windows, "Win3", 1},
  };
  const std::vector<Interrupt> allProbes = {{0x2F, 0x1600, 0, 0},
                                            {0x21, 0x3000, 0, 0},
                                            {0x21, 0x3000, 0, 0},
                                            {0x21, 0x2B01, 0x4445, 0x5351}};
  for (const auto& c : cases) {
    test::FakeHost host(80, 25, c.env);
    // The kind found in the previous case would be kept, and no interrupt would be made at all.
    lightbar::ResetMultitasker();
    RecordInterrupts();
    EXPECT_EQ(std::string(lightbar::DetectMultitasker()), c.shortName) << "case " << c.name;
    EXPECT_EQ(lightbar::StoredMultitasker(), c.kind) << "case " << c.name;
    EXPECT_EQ(interrupts, std::vector<Interrupt>(allProbes.begin(), allProbes.begin() + c.probes))
        << "case " << c.name;
  }
}

TEST_F(MultitaskerTest, SecondDetectionProbesOnlyWhenNothingWasFound) {
  test::FakeHost host(80, 25, Named("dos"));
  RecordInterrupts();
  EXPECT_EQ(std::string(lightbar::DetectMultitasker()), "");
  EXPECT_EQ(interrupts.size(), 4u);

  host.machine.services.setEnvironment(Named("desqview"));
  EXPECT_EQ(std::string(lightbar::DetectMultitasker()), "DV");
  // The list is not cleared between detections: 4 calls from the first and 4 from this one. It
  // stays at 8 below, since a kind once found is returned without asking again, even after the
  // environment has changed to Windows.
  EXPECT_EQ(interrupts.size(), 8u);

  host.machine.services.setEnvironment(Named("windows"));
  EXPECT_EQ(std::string(lightbar::DetectMultitasker()), "DV");
  EXPECT_EQ(lightbar::StoredMultitasker(), Multitasker::DesqView);
  EXPECT_EQ(interrupts.size(), 8u);
}

TEST_F(MultitaskerTest, EachKindReleasesThroughItsOwnService) {
  struct Case {
    const char* name;
    const char* environment;
    Multitasker kind;
    // The interrupts the module makes, against the releases the PC side recognises in them.
    // DESQview needs three interrupts for one release, and the OS/2 sleep call is a release made
    // without any interrupt.
    std::vector<Interrupt> calls;
    std::vector<pc::ReleaseCall> releases;
  } cases[] = {
      {"none", "dos", Multitasker::None, {}, {}},
      {"Windows",
       "windows",
       Multitasker::Windows,
       {{0x2F, 0x1680}},
       {pc::ReleaseCall::Multiplex1680}},
      {"OS/2", "os2", Multitasker::Os2, {{0x2F, 0x1680}}, {pc::ReleaseCall::Multiplex1680}},
      {"OS/2 sleep call", "os2-vdm", Multitasker::Os2Vdm, {}, {pc::ReleaseCall::Os2Sleep}},
      {"DESQview",
       "desqview",
       Multitasker::DesqView,
       {{0x15, 0x101A}, {0x15, 0x1000}, {0x15, 0x1025}},
       {pc::ReleaseCall::DesqviewPause}},
  };
  for (const auto& c : cases) {
    test::FakeHost host(80, 25, Named(c.environment));
    lightbar::ResetMultitasker();
    lightbar::DetectMultitasker();
    // Stops here on a wrong kind, as the release checks would then be about another service.
    ASSERT_EQ(lightbar::StoredMultitasker(), c.kind) << "case " << c.name;
    std::vector<pc::ReleaseCall> releases;
    host.machine.services.onRelease([&](pc::ReleaseCall call) { releases.push_back(call); });
    // Starts after detection, so that the probes do not show up among the calls of the release.
    RecordInterrupts();
    lightbar::ReleaseTimeSlice();
    EXPECT_EQ(interrupts, c.calls) << "case " << c.name;
    EXPECT_EQ(releases, c.releases) << "case " << c.name;
    EXPECT_EQ(host.machine.services.releaseCount(), static_cast<int>(c.releases.size()))
        << "case " << c.name;
  }
}

}  // namespace
