#include "board/caller_line/pacer.h"

#include <gtest/gtest.h>

namespace {

// 2400 bps: 240 bytes a second, bursts of 12 bytes (a twentieth of a second).
TEST(Pacer, CarriesTheLinesBytesASecondInBursts) {
  struct Step {
    int64_t atUs;
    size_t wanted;
    size_t taken;
    int64_t waitForNextUs;  // until `wanted` more may leave, after this step
  } steps[] = {
      {0, 100, 12, 50'000},           // a burst at once, then a burst's time
      {0, 100, 0, 50'000},            // nothing more at the same moment
      {25'000, 100, 6, 50'000},       // half a burst's time: half a burst
      {25'000 + 4'167, 1, 1, 4'167},  // one byte's time: one byte
      {10'000'000, 100, 12, 45'838},  // a long quiet saves up a burst (and a part of a byte)
      {10'050'000, 5, 5, 0},          // fewer than a burst when fewer are wanted
  };
  board::Pacer pacer(2400);
  EXPECT_EQ(pacer.burstBytes(), 12u);
  for (const Step& s : steps) {
    EXPECT_EQ(pacer.take(s.atUs, s.wanted), s.taken) << "at " << s.atUs;
    EXPECT_NEAR(static_cast<double>(pacer.waitUs(s.atUs, s.wanted)),
                static_cast<double>(s.waitForNextUs), 2.0)
        << "at " << s.atUs;
  }
}

// Over a minute of steady demand the line carries BPS/10 bytes a second, whatever the speed.
TEST(Pacer, KeepsTheRateOverTime) {
  for (uint32_t bps : {300u, 2400u, 9600u, 115200u}) {
    board::Pacer pacer(bps);
    size_t sent = 0;
    for (int64_t us = 0; us <= 60'000'000; us += 7'000) sent += pacer.take(us, 1'000'000);
    const double expected = 60.0 * bps / 10;
    EXPECT_NEAR(static_cast<double>(sent), expected,
                expected * 0.01 + static_cast<double>(pacer.burstBytes()))
        << "bps " << bps;
  }
}

}  // namespace

// Bytes that a conversion added after the pace let some go are paid for before the next ones.
TEST(Pacer, ExtraBytesThatLeftArePaidFor) {
  board::Pacer pacer(2400);
  EXPECT_EQ(pacer.take(0, 12), 12u);
  pacer.charge(0, 12);  // twelve glyphs left as 24 bytes
  EXPECT_EQ(pacer.take(50'000, 100), 0u);
  EXPECT_NEAR(static_cast<double>(pacer.waitUs(50'000, 12)), 50'000.0, 2.0);
  EXPECT_EQ(pacer.take(100'000, 100), 12u);
}
