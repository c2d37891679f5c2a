// SPDX-License-Identifier: GPL-3.0-or-later
// The installed host and the waits of the polled places: the host runs (or the PC sleeps) until
// what was polled can change, and during key waits the host is asked for a frame every 1/60 s.
#include "pc/host.h"

#include "pc/clock.h"
#include "pc/desktop.h"

namespace pc {
namespace {

Host* current_host = nullptr;
uint64_t next_key_frame = 0;  // when the next frame of a key wait is due

}  // namespace

void SetHost(Host* host) {
  current_host = host;
}

Host* CurrentHost() {
  return current_host;
}

// F8, F31: waits sleep; a key wait shows a frame every 1/60 s.
void WaitForChange(uint64_t deadline_ns, WaitReason reason) {
  if (current_host == nullptr) {
    SleepUntil(deadline_ns);
    return;
  }
  if (reason == WaitReason::Keyboard) {
    if (RunPendingReload()) return;
    uint64_t now = ClockNow();
    if (now >= next_key_frame) {
      current_host->ShowFrame();
      // Frames keep their 1/60 s rhythm across short oversleeps; after a longer gap (the program
      // was busy elsewhere) the rhythm starts again from now.
      next_key_frame =
          now - next_key_frame < kKeyFrameNs ? next_key_frame + kKeyFrameNs : now + kKeyFrameNs;
    }
    if (deadline_ns > next_key_frame) deadline_ns = next_key_frame;
  }
  current_host->RunUntil(deadline_ns, reason);
}

void BetweenReads() {
  if (current_host != nullptr) current_host->Busy();
}

void ResetWaits() {
  next_key_frame = 0;
}

}  // namespace pc
