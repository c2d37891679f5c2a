// SPDX-License-Identifier: GPL-3.0-or-later
// The emulated DOS clock: what DOS refuses, what it keeps, how it runs on, and the request log.
#include "pc/dos_clock.h"

#include <gtest/gtest.h>

#include "pc/virtual_pc.h"

namespace {

using pc_test::VirtualPc;

// Sets the emulated DOS clock, reads it back and compares all seven fields, so a change in a field
// that should have stayed put is noticed too. Date and time are set by separate calls that return
// 0 when accepted and 0xFF when refused. Time is moved on with AdvanceVirtualClock instead of
// waiting, and ResetMachine gives a fresh clock and an empty request log.
void ExpectClock(const pc::DosDateTime& e, const pc::DosDateTime& a, const char* what) {
  EXPECT_EQ(e.Year, a.Year) << what;
  EXPECT_EQ(e.Month, a.Month) << what;
  EXPECT_EQ(e.Day, a.Day) << what;
  EXPECT_EQ(e.Hour, a.Hour) << what;
  EXPECT_EQ(e.Minute, a.Minute) << what;
  EXPECT_EQ(e.Second, a.Second) << what;
  EXPECT_EQ(e.Hundredths, a.Hundredths) << what;
}

TEST_F(VirtualPc, SetDateRefusesImpossibleDatesAndKeepsTheClock) {
  struct Case {
    uint16_t Year;
    uint8_t Month, Day, Result;
  };
  // Years run from 1980 to 2099. February 29 is accepted in 2024 and in 2000, a century year
  // divisible by 400, but not in 2023.
  const Case cases[] = {
      {1980, 1, 1, 0x00},  {2099, 12, 31, 0x00}, {1979, 12, 31, 0xFF}, {2100, 1, 1, 0xFF},
      {2024, 2, 29, 0x00}, {2000, 2, 29, 0x00},  {2023, 2, 29, 0xFF},  {2024, 2, 30, 0xFF},
      {2024, 4, 31, 0xFF}, {2024, 4, 30, 0x00},  {2024, 13, 1, 0xFF},  {2024, 0, 1, 0xFF},
      {2024, 1, 0, 0xFF},  {2024, 1, 32, 0xFF},
  };
  // A known starting point: an accepted date must leave the time at 12:00:00.
  ASSERT_EQ(0, pc::DosSetDate(2010, 6, 15));
  ASSERT_EQ(0, pc::DosSetTime(12, 0, 0, 0));
  for (const Case& c : cases) {
    pc::DosDateTime before = pc::DosGetDateTime();
    EXPECT_EQ(c.Result, pc::DosSetDate(c.Year, c.Month, c.Day))
        << c.Year << "-" << +c.Month << "-" << +c.Day;
    pc::DosDateTime after = pc::DosGetDateTime();
    if (c.Result == 0) {
      ExpectClock({c.Year, c.Month, c.Day, 12, 0, 0, 0}, after, "accepted date");
      // Back to the base date, so that the next case does not start from the date just accepted.
      pc::DosSetDate(2010, 6, 15);
    } else {
      ExpectClock(before, after, "refused date");
    }
  }
}

TEST_F(VirtualPc, SetTimeRefusesImpossibleTimesAndKeepsTheClock) {
  struct Case {
    uint8_t Hour, Minute, Second, Hundredths, Result;
  };
  // After both ends of the range, each field in turn goes one past its limit while the others stay
  // valid, so every limit is tested by itself.
  const Case cases[] = {{0, 0, 0, 0, 0x00},        {23, 59, 59, 99, 0x00}, {24, 0, 0, 0, 0xFF},
                        {23, 60, 0, 0, 0xFF},      {23, 59, 60, 0, 0xFF},  {23, 59, 59, 100, 0xFF},
                        {255, 255, 255, 255, 0xFF}};
  ASSERT_EQ(0, pc::DosSetDate(2010, 6, 15));
  for (const Case& c : cases) {
    pc::DosDateTime before = pc::DosGetDateTime();
    EXPECT_EQ(c.Result, pc::DosSetTime(c.Hour, c.Minute, c.Second, c.Hundredths)) << +c.Hour;
    pc::DosDateTime after = pc::DosGetDateTime();
    if (c.Result == 0) {
      ExpectClock({2010, 6, 15, c.Hour, c.Minute, c.Second, c.Hundredths}, after, "accepted");
    } else {
      ExpectClock(before, after, "refused time");
    }
  }
}

TEST_F(VirtualPc, ClockRunsOnFromTheValueSet) {
  struct Case {
    pc::DosDateTime Set;
    uint64_t ElapsedNs;
    pc::DosDateTime Expected;
  };
  // In the last case 400 days are 365 to 2011-06-15 and 35 more to July 20. The extra 15000000 ns
  // are one and a half hundredths, of which the clock shows 1.
  const Case cases[] = {
      {{1999, 12, 31, 23, 59, 59, 50}, 1000000000, {2000, 1, 1, 0, 0, 0, 50}},
      {{2024, 2, 28, 23, 59, 59, 0}, 1000000000, {2024, 2, 29, 0, 0, 0, 0}},
      {{2023, 2, 28, 23, 59, 59, 0}, 1000000000, {2023, 3, 1, 0, 0, 0, 0}},
      {{2010, 6, 15, 8, 30, 0, 0}, 86400000000000ull * 400 + 15000000, {2011, 7, 20, 8, 30, 0, 1}},
  };
  for (const Case& c : cases) {
    pc::ResetMachine();
    ASSERT_EQ(0, pc::DosSetDate(c.Set.Year, c.Set.Month, c.Set.Day));
    ASSERT_EQ(0, pc::DosSetTime(c.Set.Hour, c.Set.Minute, c.Set.Second, c.Set.Hundredths));
    pc::AdvanceVirtualClock(c.ElapsedNs);
    ExpectClock(c.Expected, pc::DosGetDateTime(), "ran on");
  }
}

TEST_F(VirtualPc, UnsetClockFollowsTheHostAndEveryRequestIsLogged) {
  // Read before anything is set. Just year and month are compared, since the finer fields could
  // change between the two reads.
  pc::DosDateTime now = pc::DosGetDateTime();
  pc::LocalTime host = pc::HostLocalTime();
  EXPECT_EQ(host.Year, now.Year);
  EXPECT_EQ(host.Month, now.Month);

  // DOS refuses the year 2100, yet the request is logged with its values and the result 0xFF.
  pc::DosSetDate(2100, 1, 1);
  pc::DosSetTime(23, 59, 58, 0);
  int count = 0;
  const pc::DosClockRequest* requests = pc::DosClockRequests(&count);
  ASSERT_EQ(2, count);
  EXPECT_TRUE(requests[0].IsDate);
  EXPECT_EQ(2100, requests[0].A);
  EXPECT_EQ(1, requests[0].B);
  EXPECT_EQ(1, requests[0].C);
  EXPECT_EQ(0xFF, requests[0].Result);
  EXPECT_FALSE(requests[1].IsDate);
  EXPECT_EQ(23, requests[1].A);
  EXPECT_EQ(59, requests[1].B);
  EXPECT_EQ(58, requests[1].C);
  EXPECT_EQ(0, requests[1].D);
  EXPECT_EQ(0, requests[1].Result);
  pc::ResetMachine();
  // count still holds 2 here, so the call has to write the 0 itself.
  pc::DosClockRequests(&count);
  EXPECT_EQ(0, count);
}

}  // namespace
