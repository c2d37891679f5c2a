// SPDX-License-Identifier: GPL-3.0-or-later
// The waits of the polled places with a host installed: frame pacing during key waits, deadlines,
// keys delivered by the host, and the BIOS wait service.
#include "pc/host.h"

#include <gtest/gtest.h>

#include "pc/bios.h"
#include "pc/memory.h"
#include "pc/virtual_pc.h"

namespace {

using pc_test::RecordingHost;
using pc_test::VirtualPc;

constexpr uint64_t kSecond = 1000000000;

// Polls the tail as a key wait does until it differs from the head.
void PollForKey() {
  uint16_t head = pc::MemReadWord(pc::kBdaKeyboardHead);
  while (pc::MemReadWord(pc::kBdaKeyboardTail) == head) {
  }
}

TEST_F(VirtualPc, KeyWaitShowsAFrameAtLeastSixtyTimesASecond) {
  RecordingHost host;
  pc::SetHost(&host);
  host.ScheduleKey(3 * kSecond, 0x011B);
  PollForKey();
  EXPECT_EQ(3 * kSecond, pc::ClockNow());
  // Frames at 0, 1/60 s, ... up to 3 s: the first as the wait begins.
  ASSERT_GE(host.frames.size(), 180u);
  EXPECT_LE(host.frames.size(), 182u);
  EXPECT_EQ(0u, host.frames.front());
  for (size_t i = 1; i < host.frames.size(); i++) {
    EXPECT_LE(host.frames[i] - host.frames[i - 1], kSecond / 60) << i;
  }
  for (const RecordingHost::Run& run : host.runs) {
    EXPECT_EQ(pc::WaitReason::Keyboard, run.Reason);
    EXPECT_GT(run.Deadline, run.At);
    EXPECT_LE(run.Deadline - run.At, kSecond / 60);
  }
}

TEST_F(VirtualPc, FramesOfALaterKeyWaitStartAtOnce) {
  RecordingHost host;
  pc::SetHost(&host);
  host.ScheduleKey(kSecond / 10, 0x011B);
  PollForKey();
  pc::AdvanceVirtualClock(5 * kSecond);  // the program works elsewhere
  pc::MemWriteWord(pc::kBdaKeyboardHead, pc::MemReadWord(pc::kBdaKeyboardTail));
  size_t before = host.frames.size();
  uint64_t start = pc::ClockNow();
  host.ScheduleKey(start + kSecond / 2, 0x1C0D);
  PollForKey();
  ASSERT_GT(host.frames.size(), before);
  EXPECT_EQ(start, host.frames[before]);
  EXPECT_GE(host.frames.size() - before, 30u);
}

TEST_F(VirtualPc, BiosWaitSleepsTheGivenMicroseconds) {
  struct Case {
    uint16_t Cx, Dx;
    uint64_t Ns;
  };
  const Case cases[] = {
      {0x000F, 0x4240, kSecond}, {0, 0, 0}, {0, 1, 1000}, {0xFFFF, 0xFFFF, 4294967295000ull}};
  for (const Case& c : cases) {
    uint64_t start = pc::ClockNow();
    EXPECT_FALSE(pc::BiosWait(c.Cx, c.Dx));
    EXPECT_EQ(start + c.Ns, pc::ClockNow()) << c.Cx << ":" << c.Dx;
  }
  RecordingHost host;
  pc::SetHost(&host);
  uint64_t start = pc::ClockNow();
  pc::BiosWait(0x000F, 0x4240);
  ASSERT_EQ(1u, host.runs.size());
  EXPECT_EQ(pc::WaitReason::BiosWait, host.runs[0].Reason);
  EXPECT_EQ(start + kSecond, host.runs[0].Deadline);
}

TEST_F(VirtualPc, TickWaitRunsTheHostToTheNextTick) {
  RecordingHost host;
  pc::SetHost(&host);
  uint32_t first = pc::MemReadDword(pc::kBdaTickCount);
  EXPECT_EQ(first, pc::MemReadDword(pc::kBdaTickCount));
  EXPECT_EQ(first + 1, pc::MemReadDword(pc::kBdaTickCount));
  ASSERT_EQ(1u, host.runs.size());
  EXPECT_EQ(pc::WaitReason::Ticks, host.runs[0].Reason);
  EXPECT_EQ(pc::ClockNow(), host.runs[0].Deadline);
  EXPECT_TRUE(host.frames.empty());
}

}  // namespace
