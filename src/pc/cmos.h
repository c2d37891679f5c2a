// SPDX-License-Identifier: GPL-3.0-or-later
// The CMOS real-time clock of the stand-in PC (ports 0x70 and 0x71): 128 registers, the clock
// registers in BCD from the host's local time (0 seconds, 2 minutes, 4 hours in 24-hour form,
// 6 weekday 1-7 from Sunday, 7 day, 8 month, 9 year in the century, 0x32 century), status A 0x26
// (no update in progress), status B 0x02 (BCD, 24-hour), status D 0x80 (power good).
#pragma once
#include <cstdint>

#include "pc/clock.h"

namespace pc {

struct Cmos {
  uint8_t Registers[128];
  uint8_t Selected;  // the register that port 0x71 reaches
  bool ClockHeld;    // the clock registers keep what was stored instead of following the host
};

// Power-on contents; the clock follows the host.
void CmosReset(Cmos& cmos);
// Port 0x70 written: selects register value & 0x7F (bit 7 masks the NMI on the PC).
void CmosSelect(Cmos& cmos, uint8_t value);
// Port 0x71 read; a clock register, when the clock follows the host, reads the time `now`.
uint8_t CmosReadData(Cmos& cmos, const LocalTime& now);
// Port 0x71 written. Storing a clock register holds the clock at what was stored; status C and D
// are read-only.
void CmosWriteData(Cmos& cmos, uint8_t value);
// Fills the clock registers from `time`, in BCD.
void CmosSetClock(Cmos& cmos, const LocalTime& time);

// The stand-in PC's CMOS.
Cmos& TheCmos();
uint8_t CmosPortIn(uint16_t port);
void CmosPortOut(uint16_t port, uint8_t value);
// Test hook: stores `value` in register `reg` (0-127) exactly and holds the clock, so a test
// controls every clock register.
void SetCmosRegister(uint8_t reg, uint8_t value);

}  // namespace pc
