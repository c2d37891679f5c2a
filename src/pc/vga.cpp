// SPDX-License-Identifier: GPL-3.0-or-later
// The VGA as a whole: its power-on state and the current video mode.
#include "pc/vga.h"

#include "pc/clock.h"
#include "pc/memory.h"
#include "pc/vga_dac.h"
#include "pc/vga_status.h"

namespace pc {

uint8_t CurrentVideoMode() {
  return MemoryView()[kBdaVideoMode];
}

void ResetVga() {
  VgaDac& dac = TheDac();
  DacReset(dac);
  DefaultPaletteText(dac.Entries);
  StatusReset(TheStatus(), ClockNow());
}

}  // namespace pc
