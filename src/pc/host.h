// SPDX-License-Identifier: GPL-3.0-or-later
// The hooks that the stand-in PC needs from the outside world. The SDL monitor and keyboard
// (src/host) implement them in the product; tests install a scripted host.
#pragma once
#include <cstdint>

namespace pc {

// The frame period of a key wait: the monitor is shown 60 times a second while the program waits
// for a key.
constexpr uint64_t kKeyFrameNs = 1000000000 / 60;

// Why the program is waiting: the place it polls.
enum class WaitReason : uint8_t {
  Keyboard,  // the keyboard ring tail (a key wait)
  Ticks,     // the BIOS tick count
  Retrace,   // input status register 1 (port 0x3DA)
  BiosWait,  // the BIOS wait service (interrupt 0x15, AH 0x86)
};

class Host {
 public:
  virtual ~Host() = default;
  // Shows the screen as it is now: video memory through the DAC in mode 0x13, or the text screen.
  // Called at each vertical retrace the program waits for, and at least 60 times a second while it
  // waits for a key.
  virtual void ShowFrame() = 0;
  // Lets the host run until `deadline_ns` on the pc clock or until something arrives (a key, a
  // window event), whichever is first; this is where the host delivers key words and sleeps
  // (pc::SleepUntil, which on the virtual clock moves time to the deadline). A host that returns
  // early without delivering anything is called again at once. It may end the program (pc::Halt)
  // for a window close or a signal. In a key wait, a host whose window already shows the screen as
  // it is may sleep past the deadline until something arrives (the monitor sleeps up to 1/2 s,
  // F302): the program cannot change the screen while it waits for a key.
  virtual void RunUntil(uint64_t deadline_ns, WaitReason reason) = 0;
  // The BIOS video service set a mode (0x13 graphics, 0x03 text).
  virtual void VideoModeChanged(uint8_t mode) = 0;
  // The program is busy between two reads of a file (a long load). The host may take its events
  // and end the program (pc::Halt) for a window close or a signal, as at a poll, but must not
  // sleep or deliver frames. The default does nothing.
  virtual void Busy() {}
  // The program told what the screen shows (pc::Shown, pc/desktop.h): a host may show it in its
  // title. The default does nothing.
  virtual void ShownChanged() {}
};

// Installs the host (nullptr: none; the PC then only sleeps on its clock). Not owned.
void SetHost(Host* host);
Host* CurrentHost();

// Called by the polled places (keyboard tail, tick count, port 0x3DA, BIOS wait) when what they
// read has not changed since the last read: runs the host until `deadline_ns` (the earliest moment
// the value can change; for the keyboard, the next frame due), then returns. With no host the PC
// sleeps on its clock until the deadline.
//
// Frame pacing: for WaitReason::Keyboard this function itself calls Host::ShowFrame whenever a
// frame is due (at the first key wait, then every 1/60 s while the program keeps waiting for a
// key), and cuts the deadline to the next frame due; the host need not pace frames for key waits.
// For retrace waits the frame is shown by port 0x3DA when a poll sees a retrace begin.
//
// A key wait is also where a reload that the host asked for runs (pc::RequestReload): the
// program is then between two turns of its key loop, with its page shown, and the wait returns
// after it so that the poll reads the keyboard again.
void WaitForChange(uint64_t deadline_ns, WaitReason reason);

// Called by the DOS read service before each read of a host file: lets the installed host look at
// its events (Host::Busy), so that a window close or a signal ends the program even in the middle
// of a long load (F103). Does nothing without a host.
void BetweenReads();

// Starting state of the waits (the next key-wait frame is due at once); part of pc::ResetMachine.
void ResetWaits();

}  // namespace pc
