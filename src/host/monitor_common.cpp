// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/monitor_common.h"

#include <cstring>

#include "host/monitor.h"
#include "pc/keyboard.h"
#include "pc/vga.h"

namespace host {

// Compares the live mode, video memory and DAC with the copy TakeChangedScreen last stored, so one
// change leads to one redraw.
bool ScreenIsCurrent(const ShownScreen& shown) {
  if (!shown.HasShown || shown.Dirty) return false;
  const uint8_t mode = pc::CurrentVideoMode();
  if (mode != shown.Mode) return false;
  // Outside mode 0x13 an equal mode is enough: Pixels and Dac are not refreshed there and may hold
  // an older picture.
  return mode != 0x13 ||
         (std::memcmp(pc::MemoryView() + pc::kVideoMemory, shown.Pixels, sizeof shown.Pixels) ==
              0 &&
          std::memcmp(pc::DacEntries(), shown.Dac, sizeof shown.Dac) == 0);
}

bool TakeChangedScreen(ShownScreen& shown) {
  if (ScreenIsCurrent(shown)) return false;  // nothing new to show
  const uint8_t mode = pc::CurrentVideoMode();
  if (mode == 0x13) {
    std::memcpy(shown.Pixels, pc::MemoryView() + pc::kVideoMemory, sizeof shown.Pixels);
    std::memcpy(shown.Dac, pc::DacEntries(), sizeof shown.Dac);
  }
  shown.Mode = mode;
  shown.HasShown = true;
  // This uses up the redraw request, so a caller that gets true must draw or the change is lost.
  shown.Dirty = false;
  return true;
}

// F28: the BIOS NumLock flag follows the host's NumLock.
void SyncNumLockFromHost() {
  const uint8_t flags = pc::KeyboardFlags();
  // The other flags are kept: 0x61 with NumLock off gives 0x41.
  const uint8_t wanted = HostNumLock() ? (flags | kNumLockFlag) : (flags & ~kNumLockFlag);
  if (wanted != flags) pc::SetKeyboardFlags(wanted);
}

}  // namespace host
