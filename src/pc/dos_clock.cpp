// SPDX-License-Identifier: GPL-3.0-or-later
// The DOS date and time of the stand-in PC: a clock of this process that follows the host's local
// time until a program sets it, then runs on from the value set, on the PC's clock. Requests are
// checked as DOS checks them.
#include "pc/dos_clock.h"

#include <vector>

#include "pc/clock.h"

namespace pc {
namespace {

constexpr uint64_t kHundredthsPerDay = 24ull * 60 * 60 * 100;
constexpr uint64_t kNsPerHundredth = 10000000;

bool clock_set = false;
DosDateTime base{};    // the value set, at ...
uint64_t base_ns = 0;  // ... this moment of the PC's clock
std::vector<DosClockRequest> requests;

bool IsLeapYear(unsigned year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned DaysInMonth(unsigned year, unsigned month) {
  static constexpr uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1 January 1980 to the given (valid) date.
uint64_t DayNumber(unsigned year, unsigned month, unsigned day) {
  uint64_t days = 0;
  for (unsigned y = 1980; y < year; y++) days += IsLeapYear(y) ? 366 : 365;
  for (unsigned m = 1; m < month; m++) days += DaysInMonth(year, m);
  return days + day - 1;
}

void DateOfDayNumber(uint64_t days, DosDateTime* out) {
  unsigned year = 1980;
  while (days >= (IsLeapYear(year) ? 366u : 365u)) days -= IsLeapYear(year++) ? 366 : 365;
  unsigned month = 1;
  while (days >= DaysInMonth(year, month)) days -= DaysInMonth(year, month++);
  out->Year = static_cast<uint16_t>(year);
  out->Month = static_cast<uint8_t>(month);
  out->Day = static_cast<uint8_t>(days + 1);
}

DosDateTime HostDateTime() {
  LocalTime local = HostLocalTime();
  return DosDateTime{local.Year,
                     local.Month,
                     local.Day,
                     local.Hour,
                     local.Minute,
                     local.Second,
                     static_cast<uint8_t>(local.Nanosecond / kNsPerHundredth)};
}

// Makes `now` the clock's value from this moment on.
void SetClock(const DosDateTime& now) {
  base = now;
  base_ns = ClockNow();
  clock_set = true;
}

uint8_t Record(bool is_date, uint16_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t result) {
  requests.push_back(DosClockRequest{is_date, a, b, c, d, result});
  return result;
}

}  // namespace

// F3: the date and time live on a clock of this process; the host's clock is never set.
uint8_t DosSetDate(uint16_t year, uint8_t month, uint8_t day) {
  bool valid = year >= 1980 && year <= 2099 && month >= 1 && month <= 12 && day >= 1 &&
               day <= DaysInMonth(year, month);
  if (valid) {
    DosDateTime now = DosGetDateTime();
    now.Year = year;
    now.Month = month;
    now.Day = day;
    SetClock(now);
  }
  return Record(true, year, month, day, 0, valid ? 0x00 : 0xFF);
}

uint8_t DosSetTime(uint8_t hour, uint8_t minute, uint8_t second, uint8_t hundredths) {
  bool valid = hour < 24 && minute < 60 && second < 60 && hundredths < 100;
  if (valid) {
    DosDateTime now = DosGetDateTime();
    now.Hour = hour;
    now.Minute = minute;
    now.Second = second;
    now.Hundredths = hundredths;
    SetClock(now);
  }
  return Record(false, hour, minute, second, hundredths, valid ? 0x00 : 0xFF);
}

DosDateTime DosGetDateTime() {
  if (!clock_set) return HostDateTime();
  uint64_t now = ClockNow();
  uint64_t elapsed = now > base_ns ? (now - base_ns) / kNsPerHundredth : 0;
  uint64_t of_day =
      ((base.Hour * 60ull + base.Minute) * 60 + base.Second) * 100 + base.Hundredths + elapsed;
  uint64_t days = DayNumber(base.Year, base.Month, base.Day) + of_day / kHundredthsPerDay;
  of_day %= kHundredthsPerDay;
  DosDateTime result{};
  DateOfDayNumber(days, &result);
  result.Hundredths = static_cast<uint8_t>(of_day % 100);
  result.Second = static_cast<uint8_t>(of_day / 100 % 60);
  result.Minute = static_cast<uint8_t>(of_day / 6000 % 60);
  result.Hour = static_cast<uint8_t>(of_day / 360000);
  return result;
}

const DosClockRequest* DosClockRequests(int* count) {
  *count = static_cast<int>(requests.size());
  return requests.data();
}

void ResetDosClock() {
  clock_set = false;
  base = DosDateTime{};
  base_ns = 0;
  requests.clear();
}

}  // namespace pc
