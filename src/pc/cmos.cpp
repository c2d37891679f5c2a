// SPDX-License-Identifier: GPL-3.0-or-later
// The CMOS clock record and its ports, with the clock registers from the host's local time.
#include "pc/cmos.h"

#include <cstring>

namespace pc {
namespace {

constexpr uint8_t kStatusA = 0x0A, kStatusB = 0x0B, kStatusC = 0x0C, kStatusD = 0x0D;
constexpr uint8_t kCentury = 0x32;

Cmos the_cmos;

uint8_t Bcd(unsigned value) {
  return static_cast<uint8_t>(((value / 10) % 10) * 16 + value % 10);
}

bool IsClockRegister(uint8_t reg) {
  return reg == 0 || reg == 2 || reg == 4 || (reg >= 6 && reg <= 9) || reg == kCentury;
}

}  // namespace

void CmosReset(Cmos& cmos) {
  std::memset(&cmos, 0, sizeof cmos);
  cmos.Registers[kStatusA] = 0x26;  // 32.768 kHz time base, 1024 Hz rate, no update in progress
  cmos.Registers[kStatusB] = 0x02;  // 24-hour clock, BCD values
  cmos.Registers[kStatusD] = 0x80;  // battery good
}

void CmosSelect(Cmos& cmos, uint8_t value) {
  cmos.Selected = value & 0x7F;
}

// F11: the clock follows the host's local time and never shows an update in progress.
uint8_t CmosReadData(Cmos& cmos, const LocalTime& now) {
  if (!cmos.ClockHeld && IsClockRegister(cmos.Selected)) CmosSetClock(cmos, now);
  return cmos.Registers[cmos.Selected];
}

// F11: a stored clock register holds the clock at what was stored.
void CmosWriteData(Cmos& cmos, uint8_t value) {
  uint8_t reg = cmos.Selected;
  if (reg == kStatusC || reg == kStatusD) return;
  if (reg == kStatusA) value &= 0x7F;  // the update-in-progress bit is read-only
  if (IsClockRegister(reg)) cmos.ClockHeld = true;
  cmos.Registers[reg] = value;
}

void CmosSetClock(Cmos& cmos, const LocalTime& time) {
  cmos.Registers[0] = Bcd(time.Second);
  cmos.Registers[2] = Bcd(time.Minute);
  cmos.Registers[4] = Bcd(time.Hour);
  cmos.Registers[6] = Bcd(time.Weekday + 1u);
  cmos.Registers[7] = Bcd(time.Day);
  cmos.Registers[8] = Bcd(time.Month);
  cmos.Registers[9] = Bcd(time.Year % 100u);
  cmos.Registers[kCentury] = Bcd(time.Year / 100u);
}

Cmos& TheCmos() {
  return the_cmos;
}

uint8_t CmosPortIn(uint16_t port) {
  if (port != 0x71) return 0xFF;  // port 0x70 is write-only
  // Only a clock register needs the host's time.
  if (the_cmos.ClockHeld || !IsClockRegister(the_cmos.Selected)) {
    return the_cmos.Registers[the_cmos.Selected];
  }
  return CmosReadData(the_cmos, HostLocalTime());
}

void CmosPortOut(uint16_t port, uint8_t value) {
  if (port == 0x70) {
    CmosSelect(the_cmos, value);
  } else if (port == 0x71) {
    if (!the_cmos.ClockHeld && IsClockRegister(the_cmos.Selected)) {
      CmosSetClock(the_cmos, HostLocalTime());
    }
    CmosWriteData(the_cmos, value);
  }
}

void SetCmosRegister(uint8_t reg, uint8_t value) {
  // The clock stops where the host's time stands, so registers not set read plausibly.
  if (!the_cmos.ClockHeld) CmosSetClock(the_cmos, HostLocalTime());
  the_cmos.ClockHeld = true;
  the_cmos.Registers[reg & 0x7F] = value;
}

}  // namespace pc
