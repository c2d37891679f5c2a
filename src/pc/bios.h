// SPDX-License-Identifier: GPL-3.0-or-later
// BIOS services of the stand-in PC that the programs call.
#pragma once
#include <cstdint>

namespace pc {

// Interrupt 0x10, AH 0x00: set video mode AL. Mode 0x13 clears video memory and loads the VGA
// BIOS's default 256-colour palette into the DAC; mode 0x03 is the 80 x 25 text mode.
void BiosSetVideoMode(uint8_t mode);

// Interrupt 0x15, AH 0x86: wait CX:DX microseconds. Returns the carry flag (false: done).
bool BiosWait(uint16_t cx, uint16_t dx);

}  // namespace pc
