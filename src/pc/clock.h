// SPDX-License-Identifier: GPL-3.0-or-later
// The stand-in PC's clock: one time base in nanoseconds for every device (PIT, tick count,
// retrace). It is the host's monotonic clock in the product and a virtual one in tests, where time
// moves only when somebody sleeps, so a test of a whole fade takes no real time.
#pragma once
#include <cstdint>

namespace pc {

// Nanoseconds since the stand-in PC was powered on.
uint64_t ClockNow();

// Switches to the virtual clock, starting at `start_ns`. Sleeping then only advances it.
void UseVirtualClock(uint64_t start_ns = 0);
// Back to the real clock (the default).
void UseRealClock();
bool ClockIsVirtual();
// Virtual clock only: moves time forward (never backward).
void AdvanceVirtualClock(uint64_t delta_ns);
void SetVirtualClock(uint64_t now_ns);

// Sleeps until `deadline_ns` on this clock: a real sleep, or an advance of the virtual clock.
void SleepUntil(uint64_t deadline_ns);

// The host's local date and time of day, read from its real-time clock (never the virtual clock):
// the source of the CMOS clock, the BIOS tick count at power-on and the DOS clock until it is set.
struct LocalTime {
  uint16_t Year;    // e.g. 2024
  uint8_t Month;    // 1-12
  uint8_t Day;      // 1-31
  uint8_t Weekday;  // 0 Sunday to 6 Saturday
  uint8_t Hour, Minute, Second;
  uint32_t Nanosecond;
};
LocalTime HostLocalTime();

}  // namespace pc
