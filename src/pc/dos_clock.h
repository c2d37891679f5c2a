// SPDX-License-Identifier: GPL-3.0-or-later
// The DOS date and time of the stand-in PC: an emulated clock of this process, set by DOS
// functions 0x2B and 0x2D. The host's clock is never touched.
#pragma once
#include <cstdint>

namespace pc {

// Interrupt 0x21, AH 0x2B: set date. Returns AL: 0x00 accepted, 0xFF refused (impossible date or a
// year outside 1980 to 2099), in which case the clock is unchanged.
uint8_t DosSetDate(uint16_t year, uint8_t month, uint8_t day);
// Interrupt 0x21, AH 0x2D: set time. Returns AL as above (hour 0-23, minute and second 0-59,
// hundredths 0-99).
uint8_t DosSetTime(uint8_t hour, uint8_t minute, uint8_t second, uint8_t hundredths);

struct DosDateTime {
  uint16_t Year;
  uint8_t Month, Day, Hour, Minute, Second, Hundredths;
};
// The emulated DOS clock now (follows the host's local time until set, then runs on from there).
DosDateTime DosGetDateTime();

// Every set-date and set-time request made so far, accepted or not, for tests.
struct DosClockRequest {
  bool IsDate;
  uint16_t A;       // year, or hour
  uint8_t B, C, D;  // month, day, - ; or minute, second, hundredths
  uint8_t Result;   // AL
};
const DosClockRequest* DosClockRequests(int* count);
void ResetDosClock();

}  // namespace pc
