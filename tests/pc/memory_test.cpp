// SPDX-License-Identifier: GPL-3.0-or-later
// Conventional memory: the power-on BIOS data area, bounds, and the polled places (keyboard tail
// and tick count) that sleep on the clock instead of spinning.
#include "pc/memory.h"

#include <gtest/gtest.h>

#include <cstring>

#include "pc/keyboard.h"
#include "pc/pit.h"
#include "pc/virtual_pc.h"

namespace {

using pc_test::VirtualPc;

constexpr uint64_t kKeyFrame = 1000000000 / 60;

uint32_t TicksAt(const pc::LocalTime& t) {
  uint64_t ns = ((t.Hour * 60ull + t.Minute) * 60 + t.Second) * 1000000000ull + t.Nanosecond;
  return static_cast<uint32_t>(pc::PitClocksAt(ns) / 65536);
}

TEST_F(VirtualPc, PowerOnBiosDataArea) {
  pc::LocalTime before = pc::HostLocalTime();
  pc::ResetMachine();
  pc::LocalTime after = pc::HostLocalTime();
  EXPECT_EQ(0x1E, pc::MemReadWord(pc::kBdaKeyboardHead));
  EXPECT_EQ(0x1E, pc::MemReadWord(pc::kBdaKeyboardTail));
  EXPECT_EQ(0x1E, pc::MemReadWord(pc::kBdaKeyboardBufferStart));
  EXPECT_EQ(0x3E, pc::MemReadWord(pc::kBdaKeyboardBufferEnd));
  EXPECT_EQ(0x03, pc::MemReadByte(pc::kBdaVideoMode));
  EXPECT_EQ(0, pc::MemReadByte(pc::kBdaMidnightFlag));
  EXPECT_EQ(0, pc::MemReadByte(pc::kVideoMemory));
  uint32_t ticks = pc::MemReadDword(pc::kBdaTickCount);
  EXPECT_LT(ticks, pc::kTicksPerDay);
  if (TicksAt(after) >= TicksAt(before)) {  // not across midnight
    EXPECT_GE(ticks, TicksAt(before));
    EXPECT_LE(ticks, TicksAt(after));
  }
}

TEST_F(VirtualPc, AccessesPastOneMegabyteAreOpenBus) {
  pc::MemWriteByte(pc::kMemorySize, 0x12);
  pc::MemWriteDword(pc::kMemorySize - 2, 0xAABBCCDD);
  EXPECT_EQ(0xFF, pc::MemReadByte(pc::kMemorySize));
  EXPECT_EQ(0xFF, pc::MemReadByte(0xFFFFFFFF));
  EXPECT_EQ(0xFFFFCCDDu, pc::MemReadDword(pc::kMemorySize - 2));
  EXPECT_EQ(0xFFCC, pc::MemReadWord(pc::kMemorySize - 1));

  const uint8_t source[4] = {1, 2, 3, 4};
  pc::MemCopyTo(pc::kMemorySize - 2, source, 4);
  pc::MemCopyTo(0xFFFFFFF0, source, 4);
  uint8_t back[4];
  pc::MemCopyFrom(back, pc::kMemorySize - 2, 4);
  const uint8_t expected[4] = {1, 2, 0xFF, 0xFF};
  EXPECT_EQ(0, std::memcmp(expected, back, 4));
}

TEST_F(VirtualPc, EmptyRingTailPollSleepsAFrameInsteadOfSpinning) {
  uint64_t start = pc::ClockNow();
  for (int i = 0; i < 100; i++) pc::MemReadWord(pc::kBdaKeyboardTail);
  // The first read has nothing to compare with; each later one sleeps 1/60 s.
  EXPECT_EQ(start + 99 * kKeyFrame, pc::ClockNow());
}

TEST_F(VirtualPc, TailPollDoesNotSleepWhileAKeyIsWaiting) {
  ASSERT_TRUE(pc::DeliverKeyWord(0x1C0D));
  uint64_t start = pc::ClockNow();
  for (int i = 0; i < 10; i++) EXPECT_EQ(0x20, pc::MemReadWord(pc::kBdaKeyboardTail));
  EXPECT_EQ(start, pc::ClockNow());
}

TEST_F(VirtualPc, TickPollSleepsToTheNextTick) {
  uint32_t first = pc::MemReadDword(pc::kBdaTickCount);
  uint64_t period_end = pc::PitClockTime(pc::PitPeriodEnd(pc::ThePit()));
  // A start value read just after an earlier read comes back at once ...
  EXPECT_EQ(first, pc::MemReadDword(pc::kBdaTickCount));
  EXPECT_EQ(0u, pc::ClockNow());
  // ... and a poll sleeps to the next tick.
  EXPECT_EQ(first + 1, pc::MemReadDword(pc::kBdaTickCount));
  EXPECT_EQ(period_end, pc::ClockNow());
  EXPECT_EQ(first + 1, pc::MemReadDword(pc::kBdaTickCount));
  EXPECT_EQ(first + 2, pc::MemReadDword(pc::kBdaTickCount));
  EXPECT_EQ(pc::PitClockTime(2 * 65536), pc::ClockNow());
}

TEST_F(VirtualPc, WritesToTheTickCountComeAfterTheTicksSoFar) {
  pc::AdvanceVirtualClock(1000000000);  // 18 ticks not yet counted
  pc::MemWriteDword(pc::kBdaTickCount, 5);
  EXPECT_EQ(5u, pc::MemReadDword(pc::kBdaTickCount));
}

}  // namespace
