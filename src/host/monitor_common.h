// SPDX-License-Identifier: GPL-3.0-or-later
// What the SDL monitor and the web monitor share: the screen as last shown, so that a frame is
// drawn again only when something changed, and the BIOS NumLock flag.
#pragma once
#include <cstdint>

#include "pc/memory.h"

namespace host {

constexpr uint8_t kNumLockFlag = 0x20;  // bit 5 of the BIOS keyboard flags at 0x417

// The screen as the monitor last showed it: the mode, and in mode 0x13 video memory and the DAC.
struct ShownScreen {
  bool Dirty;  // the monitor needs drawing whatever the screen holds
  bool HasShown;
  uint8_t Mode;
  uint8_t Pixels[pc::kVideoMemorySize];
  uint8_t Dac[768];
};

// True when `shown` is the screen as it is now and nothing asks for drawing again: only a host
// event can then change what should be shown while the program waits for a key.
bool ScreenIsCurrent(const ShownScreen& shown);

// F31: unless ScreenIsCurrent, takes the screen as it is now into `shown` (in text mode,
// which is shown black, only the mode) and returns true: a frame is to be drawn.
bool TakeChangedScreen(ShownScreen& shown);

}  // namespace host
