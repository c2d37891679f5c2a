// SPDX-License-Identifier: GPL-3.0-or-later
// PIT channel 0: commands, latch, byte order, divisors and counting; the BIOS tick count it drives,
// its rate and its midnight wrap.
#include "pc/pit.h"

#include <gtest/gtest.h>

#include "pc/memory.h"
#include "pc/ports.h"
#include "pc/virtual_pc.h"

namespace {

using pc_test::VirtualPc;

// A channel programmed with command 0x34 and `divisor` at clock 0.
pc::PitChannel RateGenerator(uint16_t divisor) {
  pc::PitChannel pit;
  pc::PitReset(pit, 0);
  // Selects channel 0, low byte then high byte, and mode 2, the rate generator. The bytes below
  // must follow in that order.
  pc::PitCommand(pit, 0x34, 0);
  pc::PitWrite(pit, static_cast<uint8_t>(divisor), 0);
  // The high byte completes the divisor, and the count starts from it.
  pc::PitWrite(pit, static_cast<uint8_t>(divisor >> 8), 0);
  return pit;
}

TEST(Pit, LatchHoldsTheCountUntilBothBytesAreRead) {
  pc::PitChannel pit = RateGenerator(0x1234);
  // Brings the count to 0x1234 - 0x34 = 0x1200 before it is latched.
  pc::PitAdvance(pit, 0x34);
  pc::PitCommand(pit, 0x00, 0x34);   // latch: count 0x1234 - 0x34
  pc::PitCommand(pit, 0x00, 0x100);  // a second latch before the read-out is ignored
  pc::PitAdvance(pit, 0x200);
  // The latched 0x1200 is read although the counter has moved on. Had the second latch counted,
  // this would be the low byte of 0x1134, which is 0x34.
  EXPECT_EQ(0x00, pc::PitRead(pit, 0x200));
  EXPECT_EQ(0x12, pc::PitRead(pit, 0x200));
  // Released: reads follow the counter again, low byte first.
  EXPECT_EQ(0x34, pc::PitRead(pit, 0x200));  // 0x1234 - 0x200 = 0x1034
  EXPECT_EQ(0x10, pc::PitRead(pit, 0x200));
}

TEST(Pit, HalfReadLatchKeepsItsHighByteForTheNextRead) {
  pc::PitChannel pit = RateGenerator(0x1234);
  pc::PitAdvance(pit, 0x10);
  pc::PitCommand(pit, 0x00, 0x10);
  // The low byte of 0x1234 - 0x10 = 0x1224. The high byte stays in the latch.
  EXPECT_EQ(0x24, pc::PitRead(pit, 0x10));
  pc::PitAdvance(pit, 0x400);
  pc::PitCommand(pit, 0x00, 0x400);  // ignored: the old latch is not read out yet
  // Still the high byte of 0x1224; the running count 0x0E34 would have given 0x0E.
  EXPECT_EQ(0x12, pc::PitRead(pit, 0x400));
  pc::PitCommand(pit, 0x00, 0x400);          // now a new latch
  EXPECT_EQ(0x34, pc::PitRead(pit, 0x400));  // 0x1234 - 0x400 = 0x0E34
  EXPECT_EQ(0x0E, pc::PitRead(pit, 0x400));
}

TEST(Pit, DivisorSetsThePeriodAndZeroMeans65536) {
  struct Case {
    uint16_t Divisor;
    uint64_t Clocks;
    uint64_t Periods;
    uint16_t Count;
  };
  // With divisor 1000, 123456 clocks are 123 full periods and 456 clocks, so the count is 1000 -
  // 456 = 544. At a period's end the full divisor is back, and 65536 reads as 0 in 16 bits.
  // Divisor 1 ends a period on every clock.
  const Case cases[] = {
      {1000, 999, 0, 1}, {1000, 1000, 1, 1000}, {1000, 123456, 123, 544},
      {0, 65535, 0, 1},  {0, 65536 * 3, 3, 0},  {0, 65536 * 3 + 6, 3, 65530},
      {1, 5, 5, 1},
  };
  for (const Case& c : cases) {
    pc::PitChannel pit = RateGenerator(c.Divisor);
    EXPECT_EQ(c.Periods, pc::PitAdvance(pit, c.Clocks)) << c.Divisor << " " << c.Clocks;
    EXPECT_EQ(c.Count, pc::PitCount(pit, c.Clocks)) << c.Divisor << " " << c.Clocks;
  }
}

TEST(Pit, PowerOnSquareWaveCountsDownByTwoTwicePerPeriod) {
  pc::PitChannel pit;
  pc::PitReset(pit, 0);
  struct Case {
    uint64_t Clocks;
    uint16_t Count;
  };
  // After 10 clocks the count is 65536 - 20 = 65516. It runs out at clock 32768 and starts over
  // for the second half, yet the whole period is still 65536 clocks, as the last check shows.
  const Case cases[] = {{0, 0}, {1, 65534}, {10, 65516}, {32767, 2}, {32768, 0}, {32769, 65534}};
  for (const Case& c : cases) EXPECT_EQ(c.Count, pc::PitCount(pit, c.Clocks)) << c.Clocks;
  EXPECT_EQ(1u, pc::PitAdvance(pit, 65536));
}

TEST(Pit, CommandStopsTheChannelUntilItsDivisorIsComplete) {
  pc::PitChannel pit = RateGenerator(100);
  // The command halts the count in the middle of the old period of 100, so that period never ends.
  pc::PitCommand(pit, 0x34, 50);
  pc::PitWrite(pit, 10, 60);  // low byte only
  EXPECT_EQ(0u, pc::PitAdvance(pit, 10000));
  // The largest value means that no period end is due while the divisor is half written.
  EXPECT_EQ(UINT64_MAX, pc::PitPeriodEnd(pit));
  pc::PitWrite(pit, 0, 10000);  // high byte: divisor 10 from clock 10000
  EXPECT_EQ(10010u, pc::PitPeriodEnd(pit));
  // Periods of 10 from clock 10000 end at 10010, 10020 and 10030; the time spent stopped adds
  // none.
  EXPECT_EQ(3u, pc::PitAdvance(pit, 10035));
}

TEST(Pit, DivisorWrittenWhileCountingTakesEffectAtThePeriodEnd) {
  pc::PitChannel pit = RateGenerator(100);
  // No command comes first, so the channel keeps running. The old period still ends at 100, the
  // new ones at 150 and 200, and the next is due at 250.
  pc::PitWrite(pit, 50, 10);
  pc::PitWrite(pit, 0, 10);
  EXPECT_EQ(0u, pc::PitAdvance(pit, 99));
  EXPECT_EQ(1u, pc::PitAdvance(pit, 100));
  EXPECT_EQ(2u, pc::PitAdvance(pit, 200));
  EXPECT_EQ(250u, pc::PitPeriodEnd(pit));
}

TEST(Pit, ClockConversionsRoundTrip) {
  // 105/88 MHz: 1,193,181.8 clocks a second.
  EXPECT_EQ(1193181u, pc::PitClocksAt(1000000000));
  // PitClockTime gives the first nanosecond at which a clock has been counted, so one nanosecond
  // earlier still yields the clock before. Clock 1 falls at about 838.1 ns: 839 counts it, 838
  // does not. The largest value is a full day of ticks.
  for (uint64_t clocks : {1ull, 65536ull, 1193182ull, 0x1800B0ull * 65536}) {
    EXPECT_EQ(clocks, pc::PitClocksAt(pc::PitClockTime(clocks)));
    EXPECT_EQ(clocks - 1, pc::PitClocksAt(pc::PitClockTime(clocks) - 1));
  }
}

TEST_F(VirtualPc, TickCountAdvancesAtThePitRate) {
  pc::MemWriteDword(pc::kBdaTickCount, 1000);
  pc::SleepUntil(pc::PitClockTime(65536 * 100));
  EXPECT_EQ(1100u, pc::MemReadDword(pc::kBdaTickCount));
  pc::SleepUntil(pc::PitClockTime(65536 * 100) + 10000000000ull);
  EXPECT_EQ(1100u + 182, pc::MemReadDword(pc::kBdaTickCount));  // 18.2 Hz for 10 s

  // Programmed for 1000 Hz (divisor 1193) through the ports.
  pc::PortOut8(0x43, 0x34);
  // 0xA9 and then 0x04 make 0x04A9, which is 1193.
  pc::PortOut8(0x40, 0xA9);
  pc::PortOut8(0x40, 0x04);
  uint32_t before = pc::MemReadDword(pc::kBdaTickCount);
  // One second is 1193181 clocks, or 1000 periods of 1193 with 181 clocks over, so exactly 1000
  // ticks are due.
  pc::AdvanceVirtualClock(1000000000);
  EXPECT_EQ(before + 1000, pc::MemReadDword(pc::kBdaTickCount));
}

TEST_F(VirtualPc, TickCountWrapsAtMidnightAndSetsTheFlag) {
  struct Case {
    uint32_t Start;
    uint64_t Periods;
    uint32_t Ticks;
    uint8_t Flag;
  };
  // A day has 0x1800B0 ticks, so 0x1800AF is the last value before 0. From 0x1800A0, 32 ticks
  // reach 0x1800C0, which wraps to 0x10. The last case passes more than a full day in one go and
  // must still wrap just once.
  const Case cases[] = {{0x1800AE, 1, 0x1800AF, 0},
                        {0x1800AF, 1, 0, 1},
                        {0x1800A0, 32, 0x10, 1},
                        {0x1800A0, 0x1800B0 + 1, 0x1800A1, 1}};
  for (const Case& c : cases) {
    // The clock goes back to 0 before the machine is reset, so each case counts its periods from
    // clock 0.
    pc::UseVirtualClock(0);
    pc::ResetMachine();
    // Replaces the count that the reset takes from the local time.
    pc::MemWriteDword(pc::kBdaTickCount, c.Start);
    pc::SleepUntil(pc::PitClockTime(65536 * c.Periods));
    EXPECT_EQ(c.Ticks, pc::MemReadDword(pc::kBdaTickCount)) << c.Start << " + " << c.Periods;
    EXPECT_EQ(c.Flag, pc::MemReadByte(pc::kBdaMidnightFlag)) << c.Start << " + " << c.Periods;
  }
}

TEST_F(VirtualPc, TimerPortsAreChannelZeroAndItsCommandRegister) {
  pc::PortOut8(0x43, 0x34);
  pc::PortOut8(0x40, 0x34);
  pc::PortOut8(0x40, 0x12);
  // Sleeps 0x34 clocks from now, which brings the count to 0x1200 for the latch below.
  pc::SleepUntil(pc::PitClockTime(pc::PitClocksAt(pc::ClockNow()) + 0x34));
  pc::PortOut8(0x43, 0x00);
  EXPECT_EQ(0x00, pc::PortIn8(0x40));
  EXPECT_EQ(0x12, pc::PortIn8(0x40));
  EXPECT_EQ(0xFF, pc::PortIn8(0x43));  // write-only
  // Commands for channels 1 and 2 leave channel 0 alone.
  pc::PortOut8(0x43, 0x74);
  pc::PortOut8(0x43, 0xB6);
  // A command taken by channel 0 would have stopped it until a new divisor was written, so a
  // running count with the old divisor shows that both went elsewhere.
  EXPECT_TRUE(pc::ThePit().Counting);
  EXPECT_EQ(0x1234u, pc::ThePit().Reload);
}

}  // namespace
