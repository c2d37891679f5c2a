// SPDX-License-Identifier: GPL-3.0-or-later
// The retrace wait and the present: where the wait returns on the virtual clock, and the copy to
// video memory with and without the wait.
#include <gtest/gtest.h>

#include <cstring>

#include "machine/startup_clock.h"
#include "pc/clock.h"
#include "pc/memory.h"
#include "pc/ports.h"
#include "pc/vga_status.h"
#include "presentation/frame.h"
#include "presentation_test_support.h"

namespace {

using presentation_test::TraceShape;

// Starts the PC at `now` so that no earlier retrace is pending in the status register.
void StartAt(uint64_t now) {
  presentation_test::StartPc();
  pc::SetVirtualClock(now);
  pc::StatusReset(pc::TheStatus(), now);
}

TEST(WaitVerticalRetrace, ReturnsWhenARetraceEnds) {
  const uint64_t pulse = pc::RetracePulseNs();
  const uint64_t frame5 = pc::RetraceStart(5), frame6 = pc::RetraceStart(6);
  struct Case {
    const char* name;
    uint64_t start, end;
  };
  const Case cases[] = {
      {"inside a retrace: the end of that one", frame5 + 10, frame5 + pulse},
      {"at its first moment", frame5, frame5 + pulse},
      {"just after a retrace: the end of the next", frame5 + pulse, frame6 + pulse},
      {"mid-frame", frame5 + 7000000, frame6 + pulse},
      {"just before a retrace", frame6 - 1, frame6 + pulse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartAt(c.start);
    presentation::WaitVerticalRetrace();
    EXPECT_EQ(pc::ClockNow(), c.end);
    EXPECT_EQ(TraceShape(), "W");
  }
}

TEST(WaitVerticalRetrace, SuccessiveWaitsAreOneFrameApart) {
  StartAt(pc::RetraceStart(3) + 5000000);
  presentation::WaitVerticalRetrace();
  EXPECT_EQ(pc::ClockNow(), pc::RetraceStart(4) + pc::RetracePulseNs());
  for (uint64_t frame = 5; frame < 37; ++frame) {
    presentation::WaitVerticalRetrace();
    EXPECT_EQ(pc::ClockNow(), pc::RetraceStart(frame) + pc::RetracePulseNs()) << frame;
  }
}

TEST(PresentFrame, CopiesTheFrameWithOrWithoutTheWait) {
  for (bool vsync : {true, false}) {
    SCOPED_TRACE(vsync ? "vsync" : "no vsync");
    StartAt(pc::RetraceStart(2) + 1000000);
    machine::State.VsyncEnabled = vsync;
    for (uint32_t i = 0; i < presentation::kFrameSize; ++i) {
      presentation::FrameBuffer[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
    }
    const uint64_t before = pc::ClockNow();
    presentation::PresentFrame();
    EXPECT_EQ(std::memcmp(pc::MemoryView() + pc::kVideoMemory, presentation::FrameBuffer,
                          presentation::kFrameSize),
              0);
    EXPECT_EQ(pc::MemReadByte(pc::kVideoMemory + presentation::kFrameSize), 0);  // 64,000 only
    EXPECT_EQ(TraceShape(), vsync ? "W" : "");  // no access to 0x3DA at all without the wait
    EXPECT_EQ(pc::ClockNow(), vsync ? pc::RetraceStart(3) + pc::RetracePulseNs() : before);
    EXPECT_EQ(presentation::FrameBuffer[1000], static_cast<uint8_t>(1000 * 13 + 3));  // unchanged
  }
}

}  // namespace
