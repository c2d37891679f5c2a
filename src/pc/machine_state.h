// SPDX-License-Identifier: GPL-3.0-or-later
// Power-on of the whole stand-in PC, so every test and every program run starts from a known PC.
#pragma once

namespace pc {

// Puts conventional memory (BIOS data area, tick count from the host's local time), the VGA (DAC,
// status register, text mode), PIT channel 0, the CMOS, the DOS clock, the port trace (off and
// empty) and the wait state into their power-on state, on the clock now selected (choose the
// virtual clock first). The installed host is left as it is.
void ResetMachine();

}  // namespace pc
