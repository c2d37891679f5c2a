// SPDX-License-Identifier: GPL-3.0-or-later
// The VGA of the stand-in PC as the monitor sees it: the DAC's 256 entries of 6-bit red, green
// and blue, and the current video mode. The ports themselves are in pc/ports.h.
#pragma once
#include <cstdint>

namespace pc {

// The DAC's colour table, 768 bytes (red, green, blue of entry 0 first), each value 0 to 63.
const uint8_t* DacEntries();

// The DAC drives 6 bits per channel; a monitor shows full intensity at 63, so a 6-bit value v is
// widened to 8 bits by repeating its top bits: (v << 2) | (v >> 4), which maps 0 to 0 and 63 to
// 255.
constexpr uint8_t Dac6To8(uint8_t v) {
  return static_cast<uint8_t>(((v & 0x3F) << 2) | ((v & 0x3F) >> 4));
}

// The mode last set through the BIOS video service (0x03 at power-on), as the BIOS keeps it in its
// data area at 0x449.
uint8_t CurrentVideoMode();

// Power-on state of the VGA: text mode 0x03 with the BIOS's text colours in the DAC (entries 64 to
// 255 black), DAC indexes 0, and the retrace timing started from the clock. Part of
// pc::ResetMachine.
void ResetVga();

}  // namespace pc
