// SPDX-License-Identifier: GPL-3.0-or-later
// The stand-in PC's clock: the host's monotonic clock since power-on, or a virtual clock that only
// moves when somebody sleeps or a test advances it. Also the host's local time of day.
#include "pc/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace pc {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The moment the stand-in PC was powered on: the first use of its clock.
SteadyClock::time_point RealBase() {
  static const SteadyClock::time_point base = SteadyClock::now();
  return base;
}

bool virtual_clock = false;
uint64_t virtual_now = 0;

}  // namespace

uint64_t ClockNow() {
  if (virtual_clock) return virtual_now;
  auto elapsed = SteadyClock::now() - RealBase();
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
}

void UseVirtualClock(uint64_t start_ns) {
  virtual_clock = true;
  virtual_now = start_ns;
}

void UseRealClock() {
  RealBase();
  virtual_clock = false;
}

bool ClockIsVirtual() {
  return virtual_clock;
}

void AdvanceVirtualClock(uint64_t delta_ns) {
  if (!virtual_clock) return;
  // Saturates instead of wrapping past the end of the time base.
  virtual_now = (delta_ns > UINT64_MAX - virtual_now) ? UINT64_MAX : virtual_now + delta_ns;
}

void SetVirtualClock(uint64_t now_ns) {
  if (virtual_clock && now_ns > virtual_now) virtual_now = now_ns;
}

void SleepUntil(uint64_t deadline_ns) {
  if (virtual_clock) {
    if (deadline_ns > virtual_now) virtual_now = deadline_ns;
    return;
  }
  // Far-off deadlines are cut so the time_point arithmetic cannot overflow.
  constexpr uint64_t kLongest = uint64_t{1} << 62;
  if (deadline_ns > kLongest) deadline_ns = kLongest;
  std::this_thread::sleep_until(RealBase() + std::chrono::nanoseconds(deadline_ns));
}

LocalTime HostLocalTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  LocalTime result{};
  result.Year = static_cast<uint16_t>(local.tm_year + 1900);
  result.Month = static_cast<uint8_t>(local.tm_mon + 1);
  result.Day = static_cast<uint8_t>(local.tm_mday);
  result.Weekday = static_cast<uint8_t>(local.tm_wday);
  result.Hour = static_cast<uint8_t>(local.tm_hour);
  result.Minute = static_cast<uint8_t>(local.tm_min);
  // A leap second shows as 59, as the CMOS clock would count it.
  result.Second = static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  result.Nanosecond = static_cast<uint32_t>(now.tv_nsec);
  return result;
}

}  // namespace pc
