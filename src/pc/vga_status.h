// SPDX-License-Identifier: GPL-3.0-or-later
// Input status register 1 of the stand-in VGA (port 0x3DA): bit 3 is the vertical retrace of the
// mode-13h screen, 800 dots by 449 lines at the 25.175 MHz dot clock (about 70.086 frames a second,
// one every 14.27 ms), with a sync pulse of 2 lines. Frame k begins, with its retrace, at k frame
// periods after power-on. The retrace bit is sticky for a poller whose clock is coarse: a read
// reports it set when a retrace began since the last read that reported it set, even when that
// pulse is already over, or when the pulse is still on. Bit 0 (display disabled) follows bit 3;
// horizontal retraces are not shown.
#pragma once
#include <cstdint>

namespace pc {

constexpr uint8_t kStatusRetrace = 0x08;
constexpr uint8_t kStatusDisplayDisabled = 0x01;

struct VgaStatus {
  uint64_t LastReportedFrame;  // the frame whose retrace the last set bit reported
  uint8_t LastValue;           // the value of the previous poll of port 0x3DA
  bool HavePolled;             // whether there was a previous poll since reset
};

// The moment (ns since power-on, rounded up) at which frame k and its retrace begin.
uint64_t RetraceStart(uint64_t frame);
// The frame under way at `now_ns`: the last one that began at or before it.
uint64_t FrameAt(uint64_t now_ns);
// How long the vertical sync pulse lasts (2 lines), in ns.
uint64_t RetracePulseNs();

// Starting state at `now_ns`: a retrace that began before is not reported, one still on is.
void StatusReset(VgaStatus& status, uint64_t now_ns);
// The register's value at `now_ns` (bits 3 and 0), with the sticky retrace bit.
uint8_t StatusRead(VgaStatus& status, uint64_t now_ns);
// The earliest moment after `now_ns` at which the retrace bit can read otherwise than it reads now
// with no new retrace: the end of the pulse under way, else the next retrace.
uint64_t StatusNextChange(uint64_t now_ns);

// The status register of the stand-in PC, the one behind port 0x3DA.
VgaStatus& TheStatus();
// A read of port 0x3DA as the port bus makes it: when the retrace bit reads as at the previous
// poll, the host runs until it can change (pc::WaitForChange), and the register is read again; when
// a read sees a retrace begin, the host shows the frame.
uint8_t PollInputStatus();

}  // namespace pc
