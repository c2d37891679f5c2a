// SPDX-License-Identifier: GPL-3.0-or-later
// Keyboard ring, ports and timing of the viewer on the stand-in PC: the ring cases, timer reads
// and their byte order, TimerRandom's rounding, the timer rate bytes, the BIOS and tick waits.
#include "machine/ports_timing.h"

#include <gtest/gtest.h>

#include <functional>

#include "pc/bios.h"
#include "pc/keyboard.h"
#include "pc/memory.h"
#include "pc/pit.h"
#include "pc/ports.h"
#include "pc/runtime.h"
#include "pc/vga.h"
#include "pc/virtual_pc.h"
#include "support/guarded_run.h"

namespace {

using pc_test::RecordingHost;
using pc_test::VirtualPc;

constexpr uint64_t kSecond = 1000000000;

void SetRing(uint16_t head, uint16_t tail) {
  pc::MemWriteWord(pc::kBdaKeyboardHead, head);
  pc::MemWriteWord(pc::kBdaKeyboardTail, tail);
  for (uint16_t slot = 0x1E; slot <= 0x3C; slot += 2)
    pc::MemWriteWord(0x400u + slot, 0x7000 + slot);
}

TEST_F(VirtualPc, WaitKeyWordTakesFromTheHeadWithinFixedBounds) {
  struct Case {
    const char* Name;
    uint16_t Head, Tail;
    uint16_t Key, NewHead;
  };
  const Case cases[] = {
      {"last slot", 0x3C, 0x1E, 0x703C, 0x1E},
      {"first slot", 0x1E, 0x20, 0x701E, 0x20},
      {"middle", 0x20, 0x24, 0x7020, 0x22},
      {"next to last slot", 0x3A, 0x3C, 0x703A, 0x3C},
      {"head past the ring wraps to the start", 0x3E, 0x1E, 0x0000, 0x1E},
  };
  for (const Case& c : cases) {
    pc::ResetMachine();
    SetRing(c.Head, c.Tail);
    // The BIOS's own ring pointers are not consulted.
    pc::MemWriteWord(pc::kBdaKeyboardBufferEnd, 0x26);
    EXPECT_EQ(c.Key, machine::WaitKeyWord()) << c.Name;
    EXPECT_EQ(c.NewHead, pc::MemReadWord(pc::kBdaKeyboardHead)) << c.Name;
    EXPECT_EQ(c.Tail, pc::MemReadWord(pc::kBdaKeyboardTail)) << c.Name;
  }
}

TEST_F(VirtualPc, WaitKeyWordReturnsWaitingKeysAtOnceThenWaits) {
  RecordingHost host;
  pc::SetHost(&host);
  SetRing(0x20, 0x24);
  EXPECT_EQ(0x7020, machine::WaitKeyWord());
  EXPECT_EQ(0x22, pc::MemReadWord(pc::kBdaKeyboardHead));
  EXPECT_EQ(0x7022, machine::WaitKeyWord());
  EXPECT_EQ(0u, pc::ClockNow());
  EXPECT_TRUE(host.runs.empty());

  host.ScheduleKey(2 * kSecond, 0x011B);
  EXPECT_EQ(0x011B, machine::WaitKeyWord());
  EXPECT_EQ(2 * kSecond, pc::ClockNow());
  EXPECT_EQ(0x26, pc::MemReadWord(pc::kBdaKeyboardHead));
  // The wait slept in frames of 1/60 s instead of spinning.
  EXPECT_LE(host.runs.size(), 121u);
  EXPECT_GE(host.frames.size(), 120u);
}

void MoveHeadAway() {
  pc::MemWriteWord(pc::kBdaKeyboardHead, 0x30);
}

TEST_F(VirtualPc, WaitKeyWordReadsTheHeadOnlyOnce) {
  RecordingHost host;
  host.on_key = MoveHeadAway;
  pc::SetHost(&host);
  SetRing(0x1E, 0x1E);
  host.ScheduleKey(kSecond / 10, 0x1C0D);
  EXPECT_EQ(0x1C0D, machine::WaitKeyWord());
  EXPECT_EQ(0x20, pc::MemReadWord(pc::kBdaKeyboardHead));
}

TEST_F(VirtualPc, KeyWaitingComparesHeadAndTailOnly) {
  SetRing(0x24, 0x24);
  EXPECT_FALSE(machine::KeyWaiting());
  EXPECT_EQ(0x24, pc::MemReadWord(pc::kBdaKeyboardHead));
  EXPECT_EQ(0x24, pc::MemReadWord(pc::kBdaKeyboardTail));
  SetRing(0x24, 0x26);
  EXPECT_TRUE(machine::KeyWaiting());
  EXPECT_EQ(0x24, pc::MemReadWord(pc::kBdaKeyboardHead));
}

TEST_F(VirtualPc, PortOperationsAreSingleAccessesOfTheirWidth) {
  pc::EnablePortTrace(true);
  machine::PortWriteByte(0x3C8, 0x10);
  machine::PortWriteWord(0x80, 0x1234);
  machine::PortWriteDword(0x84, 0x89ABCDEF);
  EXPECT_EQ(0x00, machine::PortReadByte(0x3C7));
  EXPECT_EQ(0xFFFF, machine::PortReadWord(0x88));
  EXPECT_EQ(0xFFFFFFFFu, machine::PortReadDword(0x8C));
  const std::vector<pc::PortAccess>& trace = pc::PortTrace();
  ASSERT_EQ(6u, trace.size());
  const uint8_t widths[6] = {8, 16, 32, 8, 16, 32};
  const uint16_t ports[6] = {0x3C8, 0x80, 0x84, 0x3C7, 0x88, 0x8C};
  const uint32_t values[6] = {0x10, 0x1234, 0x89ABCDEF, 0x00, 0xFFFF, 0xFFFFFFFF};
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(widths[i], trace[i].Width) << i;
    EXPECT_EQ(ports[i], trace[i].Port) << i;
    EXPECT_EQ(values[i], trace[i].Value) << i;
    EXPECT_EQ(i < 3, trace[i].Write) << i;
  }
}

TEST_F(VirtualPc, TimerReadsLatchChannelZeroAndSwapTheWordsBytes) {
  // Channel 0 counting from divisor 0x1234, just loaded.
  pc::PortOut8(0x43, 0x34);
  pc::PortOut8(0x40, 0x34);
  pc::PortOut8(0x40, 0x12);
  pc::EnablePortTrace(true);
  EXPECT_EQ(0x3412, machine::TimerWord());
  const std::vector<pc::PortAccess>& trace = pc::PortTrace();
  ASSERT_EQ(3u, trace.size());
  EXPECT_TRUE(trace[0].Write);
  EXPECT_EQ(0x43, trace[0].Port);
  EXPECT_EQ(0x00u, trace[0].Value);
  EXPECT_EQ(0x40, trace[1].Port);
  EXPECT_EQ(0x34u, trace[1].Value);
  EXPECT_EQ(0x12u, trace[2].Value);

  pc::SleepUntil(pc::PitClockTime(pc::PitClocksAt(pc::ClockNow()) + 0x34));
  pc::ClearPortTrace();
  EXPECT_EQ(0x00, machine::TimerLowByte());  // 0x1234 - 0x34
  EXPECT_EQ(2u, pc::PortTrace().size());
}

// Makes the timer's latch hold `count`, as a latch command would have taken it.
void HoldLatch(uint16_t count) {
  pc::PitChannel& pit = pc::ThePit();
  pit.Access = 3;
  pit.Latched = true;
  pit.LatchValue = count;
  pit.ReadHighNext = false;
}

TEST_F(VirtualPc, TimerRandomDividesByTheRoundedUpQuotient) {
  struct Case {
    uint16_t N;
    uint16_t Latch;  // the count; TimerLowByte gives its low byte, TimerWord its bytes swapped
    uint16_t Result;
  };
  const Case cases[] = {
      {10, 0x00FF, 9},     {10, 0x0019, 0},    {10, 0x001A, 1},         {1, 0x00FF, 1},
      {1, 0x00FE, 0},      {255, 0x00C8, 200}, {255, 0x00FF, 255},      {3, 0x00FF, 3},
      {256, 0x1234, 0x34}, {256, 0xFFFF, 255}, {65535, 0x1234, 0x3412}, {300, 0xFFFF, 299},
      {300, 0xDA00, 0},    {300, 0xDB00, 1},   {0, 0x00FF, 0},
  };
  for (const Case& c : cases) {
    pc::ResetMachine();
    HoldLatch(c.Latch);
    EXPECT_EQ(c.Result, machine::TimerRandom(c.N)) << "n " << c.N << " latch " << c.Latch;
  }
}

TEST_F(VirtualPc, SetTimerRateWritesTheSixteenBitDivisor) {
  struct Case {
    uint16_t Hz;
    uint8_t Low, High;
  };
  const Case cases[] = {{1000, 0xA9, 0x04}, {19, 0x4F, 0xF5},    {18, 0xEF, 0x02},
                        {1, 0xDD, 0x34},    {65535, 0x12, 0x00}, {0, 0x00, 0x00}};
  for (const Case& c : cases) {
    pc::ClearPortTrace();
    pc::EnablePortTrace(true);
    machine::SetTimerRate(c.Hz);
    const std::vector<pc::PortAccess>& trace = pc::PortTrace();
    ASSERT_EQ(3u, trace.size()) << c.Hz;
    EXPECT_EQ(0x43, trace[0].Port);
    EXPECT_EQ(0x34u, trace[0].Value);
    EXPECT_EQ(0x40, trace[1].Port);
    EXPECT_EQ(c.Low, trace[1].Value) << c.Hz;
    EXPECT_EQ(0x40, trace[2].Port);
    EXPECT_EQ(c.High, trace[2].Value) << c.Hz;
  }
  pc::ClearPortTrace();
  machine::RestoreTimerRate();
  const std::vector<pc::PortAccess>& trace = pc::PortTrace();
  ASSERT_EQ(3u, trace.size());
  EXPECT_EQ(0x34u, trace[0].Value);
  EXPECT_EQ(0x00u, trace[1].Value);
  EXPECT_EQ(0x00u, trace[2].Value);
  EXPECT_EQ(65536u, pc::ThePit().Reload);
}

TEST_F(VirtualPc, TicksFollowTheTimerRate) {
  machine::SetTimerRate(1000);
  uint64_t start = pc::ClockNow();
  machine::WaitTicks(100);
  EXPECT_NEAR(0.1, (pc::ClockNow() - start) / 1e9, 0.0002);
  machine::RestoreTimerRate();
  start = pc::ClockNow();
  machine::WaitTicks(18);
  EXPECT_NEAR(18 / 18.2065, (pc::ClockNow() - start) / 1e9, 0.001);
}

// The tick count as the last read left it, without a polled read.
uint32_t TickCountNow() {
  const uint8_t* m = pc::MemoryView() + pc::kBdaTickCount;
  return m[0] | (m[1] << 8) | (m[2] << 16) | (static_cast<uint32_t>(m[3]) << 24);
}

// Ends the program when a wait runs past an hour of virtual time, so a wait that would go on for a
// day fails instead of hanging the test.
class WatchdogHost : public RecordingHost {
 public:
  void RunUntil(uint64_t deadline_ns, pc::WaitReason reason) override {
    if (pc::ClockNow() > 3600 * kSecond) pc::Halt(7);
    RecordingHost::RunUntil(deadline_ns, reason);
  }
};

uint8_t ticks_to_wait = 0;
void WaitTheTicks() {
  machine::WaitTicks(ticks_to_wait);
}

TEST_F(VirtualPc, WaitTicksCountsAcrossMidnight) {
  struct Case {
    uint32_t Start;
    uint8_t Ticks;
    uint32_t End;
  };
  const Case cases[] = {{100, 0, 100},    {100, 1, 101},    {100, 255, 355},
                        {0x1800AE, 5, 3}, {0x1800AF, 1, 0}, {0x1800AF, 255, 254}};
  WatchdogHost watchdog;
  pc::SetHost(&watchdog);
  const char* argv[] = {"test"};
  for (const Case& c : cases) {
    pc::UseVirtualClock(0);
    pc::ResetMachine();
    pc::MemWriteDword(pc::kBdaTickCount, c.Start);
    ticks_to_wait = c.Ticks;
    ASSERT_EQ(0, pc::RunProgram(1, argv, nullptr, 0, WaitTheTicks)) << c.Start << " + " << +c.Ticks;
    EXPECT_EQ(c.End, TickCountNow()) << c.Start << " + " << +c.Ticks;
    EXPECT_EQ(pc::PitClockTime(65536ull * c.Ticks), pc::ClockNow()) << c.Start;
  }
}

// The BIOS data area addresses as a PC has them, written as literals: what the program side
// (machine) and the stand-in devices (pc) do there is seen at the literal address, so a wrong
// constant on either side fails its row.
TEST_F(VirtualPc, BiosDataAreaAddressesAreThoseOfAPc) {
  WatchdogHost watchdog;
  pc::SetHost(&watchdog);
  const char* argv[] = {"test"};
  struct Case {
    const char* What;
    uint32_t Address;
    int Width;  // bytes
    std::function<void()> Act;
    uint32_t Value;  // at Address afterwards
  } cases[] = {
      {"keyboard flags, set by the host", 0x417, 1, [] { pc::SetKeyboardFlags(0x25); }, 0x25},
      {"ring head, moved by the program taking a key", 0x41A, 2,
       [] {
         pc::DeliverKeyWord(0x4B00);
         EXPECT_EQ(machine::WaitKeyWord(), 0x4B00);
       },
       0x20},
      {"ring tail, moved by the keyboard interrupt", 0x41C, 2,
       [] { EXPECT_TRUE(pc::DeliverKeyWord(0x4B00)); }, 0x20},
      {"the key word stored at the tail", 0x41E, 2, [] { EXPECT_TRUE(pc::DeliverKeyWord(0x4B00)); },
       0x4B00},
      {"tick count, advanced by the stand-in timer", 0x46C, 4,
       [] {
         pc::MemWriteDword(0x46C, 1000);
         pc::AdvanceVirtualClock(pc::PitClockTime(3 * 65536ull));
         pc::MemReadDword(0x46C);  // a read brings the count up to the clock
       },
       1003},
      {"video mode, set by the BIOS video service", 0x449, 1, [] { pc::BiosSetVideoMode(0x13); },
       0x13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    pc::UseVirtualClock(0);
    pc::ResetMachine();
    c.Act();
    uint32_t value = 0;
    for (int i = 0; i < c.Width; ++i) value |= uint32_t{pc::MemoryView()[c.Address + i]} << (8 * i);
    EXPECT_EQ(value, c.Value);
  }
  // The other way: what is stored at the literal address is what the devices and the program read.
  pc::ResetMachine();
  pc::MemWriteByte(0x417, 0x03);
  EXPECT_EQ(pc::KeyboardFlags(), 0x03);
  pc::MemWriteByte(0x449, 0x13);
  EXPECT_EQ(pc::CurrentVideoMode(), 0x13);
  pc::MemWriteWord(0x41C, 0x20);  // a key word at 0x41E, behind the head at 0x1E
  pc::MemWriteWord(0x41E, 0x011B);
  EXPECT_TRUE(machine::KeyWaiting());
  EXPECT_EQ(machine::WaitKeyWord(), 0x011B);
  // The program's tick wait reads 0x46C. Guarded by a time limit: a wait that read another
  // address would never see it change, and never wait in a way a host could end.
  EXPECT_TRUE(test_support::RunGuarded(10, [&] {
    pc::UseVirtualClock(0);
    pc::ResetMachine();
    pc::MemWriteDword(0x46C, 1000);
    ticks_to_wait = 3;
    return pc::RunProgram(1, argv, nullptr, 0, WaitTheTicks) == 0 &&
           pc::ClockNow() == pc::PitClockTime(3 * 65536ull);
  })) << "the tick wait";
}

TEST_F(VirtualPc, DelayMillisecondsHandsTheMicrosecondsToTheBiosWait) {
  struct Case {
    uint16_t Ms;
    uint64_t Ns;
  };
  const Case cases[] = {{1000, kSecond}, {0, 0}, {1, 1000000}, {65535, 65535 * 1000000ull}};
  for (const Case& c : cases) {
    uint64_t start = pc::ClockNow();
    machine::DelayMilliseconds(c.Ms);
    EXPECT_EQ(c.Ns, pc::ClockNow() - start) << c.Ms;
  }
}

}  // namespace
