// SPDX-License-Identifier: GPL-3.0-or-later
// BIOS services of the stand-in PC: the video mode set (interrupt 0x10, AH 0x00) and the wait
// (interrupt 0x15, AH 0x86).
#include "pc/bios.h"

#include <cstring>

#include "pc/clock.h"
#include "pc/host.h"
#include "pc/memory.h"
#include "pc/vga.h"
#include "pc/vga_dac.h"

namespace pc {

// Modes 0x13 and 0x03 are the ones the stand-in VGA has; others are ignored. Bit 7 of AL keeps
// video memory as it is.
// F11: modes 0x13 and 0x03 only; others are ignored.
void BiosSetVideoMode(uint8_t mode) {
  bool keep_memory = mode & 0x80;
  mode &= 0x7F;
  if (mode != 0x13 && mode != 0x03) return;
  uint8_t* memory = DeviceMemory();
  VgaDac& dac = TheDac();
  if (mode == 0x13) {
    if (!keep_memory) std::memset(&memory[kVideoMemory], 0, 0x10000);
    DefaultPalette256(dac.Entries);
  } else {
    if (!keep_memory) {
      // Blanks in light grey on black fill the 32 KiB of text pages.
      for (uint32_t i = 0; i < 0x8000; i += 2) {
        memory[kTextMemory + i] = 0x20;
        memory[kTextMemory + i + 1] = 0x07;
      }
    }
    DefaultPaletteText(dac.Entries);
  }
  DacSetWriteIndex(dac, 0);
  DacSetReadIndex(dac, 0);
  dac.ReadMode = false;
  memory[kBdaVideoMode] = mode;
  if (Host* host = CurrentHost()) host->VideoModeChanged(mode);
}

// F8, F11: the wait sleeps, exact to the nanosecond of the PC's clock, and always succeeds.
bool BiosWait(uint16_t cx, uint16_t dx) {
  uint32_t microseconds = (static_cast<uint32_t>(cx) << 16) | dx;
  uint64_t deadline = ClockNow() + static_cast<uint64_t>(microseconds) * 1000;
  while (ClockNow() < deadline) WaitForChange(deadline, WaitReason::BiosWait);
  return false;
}

}  // namespace pc
