// SPDX-License-Identifier: GPL-3.0-or-later
// Input status register 1 (port 0x3DA) and its vertical retrace timing, with the waits and the
// frames shown at each retrace.
#include "pc/vga_status.h"

#include "pc/clock.h"
#include "pc/host.h"

namespace pc {
namespace {

// Mode 13h timing: 800 dots a line, 449 lines a frame, at 25.175 MHz.
constexpr uint64_t kDotClockHz = 25175000;
constexpr uint64_t kDotsPerFrame = 800 * 449;
constexpr uint64_t kDotsPerPulse = 800 * 2;
constexpr uint64_t kNsPerSecond = 1000000000;

VgaStatus the_status;

}  // namespace

uint64_t RetraceStart(uint64_t frame) {
  unsigned __int128 dots = static_cast<unsigned __int128>(frame) * kDotsPerFrame * kNsPerSecond;
  return static_cast<uint64_t>((dots + kDotClockHz - 1) / kDotClockHz);
}

uint64_t FrameAt(uint64_t now_ns) {
  unsigned __int128 dots = static_cast<unsigned __int128>(now_ns) * kDotClockHz;
  return static_cast<uint64_t>(dots /
                               (static_cast<unsigned __int128>(kDotsPerFrame) * kNsPerSecond));
}

uint64_t RetracePulseNs() {
  return kDotsPerPulse * kNsPerSecond / kDotClockHz;
}

void StatusReset(VgaStatus& status, uint64_t now_ns) {
  status.LastReportedFrame = FrameAt(now_ns);
  status.LastValue = 0;
  status.HavePolled = false;
}

// F9: the retrace bit is sticky; F11: bit 0 follows bit 3, no horizontal retraces.
uint8_t StatusRead(VgaStatus& status, uint64_t now_ns) {
  uint64_t frame = FrameAt(now_ns);
  // A clock that was set back (a test switching clocks) restarts the count of reported retraces.
  if (frame < status.LastReportedFrame) status.LastReportedFrame = frame;
  bool pulse_on = now_ns < RetraceStart(frame) + RetracePulseNs();
  if (frame > status.LastReportedFrame || pulse_on) {
    status.LastReportedFrame = frame;
    return kStatusRetrace | kStatusDisplayDisabled;
  }
  return 0;
}

uint64_t StatusNextChange(uint64_t now_ns) {
  uint64_t frame = FrameAt(now_ns);
  uint64_t pulse_end = RetraceStart(frame) + RetracePulseNs();
  return now_ns < pulse_end ? pulse_end : RetraceStart(frame + 1);
}

VgaStatus& TheStatus() {
  return the_status;
}

// F8: an unchanged retrace bit sleeps until the next change.
uint8_t PollInputStatus() {
  VgaStatus& status = the_status;
  uint64_t now = ClockNow();
  uint8_t value = StatusRead(status, now);
  if (status.HavePolled && (value & kStatusRetrace) == (status.LastValue & kStatusRetrace)) {
    WaitForChange(StatusNextChange(now), WaitReason::Retrace);
    value = StatusRead(status, ClockNow());
  }
  bool began =
      (value & kStatusRetrace) && !(status.HavePolled && (status.LastValue & kStatusRetrace));
  status.LastValue = value;
  status.HavePolled = true;
  if (began) {
    if (Host* host = CurrentHost()) host->ShowFrame();
  }
  return value;
}

}  // namespace pc
