// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up switch, BCD, the CMOS register reads and the clock restore at program end.
#include "machine/startup_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/cmos.h"
#include "pc/dos_clock.h"
#include "pc/ports.h"
#include "pc/runtime.h"
#include "pc/virtual_pc.h"

namespace {

using pc_test::VirtualPc;

// Runs the start-up module against the emulated PC and checks what it leaves behind. The clock
// tests load CMOS registers, let the module read them through ports 0x70 and 0x71, then compare
// the port trace and the log of DOS clock requests. The program tests run the module between two
// others through RunViewerLike, whose actions share the events list, the saved exit pointers and
// vsync_seen. The list is cleared for each run, and an exit action has to put back the pointer its
// start action saved.
TEST(Bcd, ConversionsOfTableValues) {
  struct Case {
    uint8_t Bcd, Value;
  };
  // Decoding is the high nibble times ten plus the low nibble, with no check that either is a
  // decimal digit: 0xA5 gives 10 * 10 + 5 = 105 and 0xFF gives 15 * 10 + 15 = 165.
  const Case to_value[] = {{0x59, 59}, {0x00, 0}, {0x99, 99}, {0xA5, 105}, {0xFF, 165}, {0x0F, 15}};
  for (const Case& c : to_value) EXPECT_EQ(c.Value, machine::BcdToValue(c.Bcd)) << +c.Bcd;
  // The encoded result keeps only its low byte: 255 gives 25 * 16 + 5 = 405, and 405 - 256 = 149
  // is 0x95.
  const Case to_bcd[] = {{0x59, 59}, {0x07, 7}, {0x00, 0}, {0xA0, 100}, {0x95, 255}};
  for (const Case& c : to_bcd) EXPECT_EQ(c.Bcd, machine::ValueToBcd(c.Value)) << +c.Value;
}

TEST(Bcd, RoundTripsEveryTwoDigitValue) {
  for (int v = 0; v < 100; v++) {
    uint8_t bcd = machine::ValueToBcd(static_cast<uint8_t>(v));
    EXPECT_EQ(v / 10, bcd >> 4) << v;
    EXPECT_EQ(v % 10, bcd & 0x0F) << v;
    EXPECT_EQ(v, machine::BcdToValue(bcd)) << v;
  }
}

TEST_F(VirtualPc, CmosReadAndWriteSelectThenTouchTheData) {
  pc::EnablePortTrace(true);
  machine::CmosWrite(0x20, 0x5A);
  EXPECT_EQ(0x5A, machine::CmosRead(0x20));
  const std::vector<pc::PortAccess>& trace = pc::PortTrace();
  ASSERT_EQ(4u, trace.size());
  EXPECT_TRUE(trace[0].Write && trace[0].Port == 0x70 && trace[0].Value == 0x20);
  EXPECT_TRUE(trace[1].Write && trace[1].Port == 0x71 && trace[1].Value == 0x5A);
  EXPECT_TRUE(trace[2].Write && trace[2].Port == 0x70 && trace[2].Value == 0x20);
  EXPECT_TRUE(!trace[3].Write && trace[3].Port == 0x71 && trace[3].Value == 0x5A);
}

void SetClockRegisters(uint8_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute,
                       uint8_t second) {
  pc::SetCmosRegister(9, year);
  pc::SetCmosRegister(8, month);
  pc::SetCmosRegister(7, day);
  pc::SetCmosRegister(4, hour);
  pc::SetCmosRegister(2, minute);
  pc::SetCmosRegister(0, second);
}

TEST_F(VirtualPc, RestoreReadsRegistersInOrderAndSetsDateThenTime) {
  SetClockRegisters(0x99, 0x12, 0x31, 0x23, 0x59, 0x58);
  pc::EnablePortTrace(true);
  machine::RestoreClockFromCmos();
  const std::vector<pc::PortAccess>& trace = pc::PortTrace();
  // Year, day, month, then second, minute, hour. Each register costs two port accesses, so entry 2
  // * i is the select and entry 2 * i + 1 the read.
  const uint8_t order[6] = {9, 7, 8, 0, 2, 4};
  ASSERT_EQ(12u, trace.size());
  for (int i = 0; i < 6; i++) {
    EXPECT_TRUE(trace[2 * i].Write && trace[2 * i].Port == 0x70) << i;
    EXPECT_EQ(order[i], trace[2 * i].Value) << i;
    EXPECT_TRUE(!trace[2 * i + 1].Write && trace[2 * i + 1].Port == 0x71) << i;
  }
  int count = 0;
  const pc::DosClockRequest* requests = pc::DosClockRequests(&count);
  ASSERT_EQ(2, count);
  EXPECT_TRUE(requests[0].IsDate);
  EXPECT_EQ(1999, requests[0].A);
  EXPECT_EQ(12, requests[0].B);
  EXPECT_EQ(31, requests[0].C);
  EXPECT_FALSE(requests[1].IsDate);
  EXPECT_EQ(23, requests[1].A);
  EXPECT_EQ(59, requests[1].B);
  EXPECT_EQ(58, requests[1].C);
  EXPECT_EQ(0, requests[1].D);
  pc::DosDateTime now = pc::DosGetDateTime();
  EXPECT_EQ(1999, now.Year);
  EXPECT_EQ(23, now.Hour);
  EXPECT_EQ(58, now.Second);
}

// Decoded years 80 to 99 belong to the 1900s and the others in the table to the 2000s, even past
// 99: 0xA0 decodes to 100 and becomes 2100, which DOS refuses with 0xFF.
TEST_F(VirtualPc, YearRuleAndMalformedRegistersReachDosAsDecoded) {
  struct Case {
    uint8_t YearRegister;
    uint16_t Year;
    uint8_t Result;
  };
  // 0x7A decodes to 7 * 10 + 10 = 80, a year of the 1900s.
  const Case cases[] = {{0x80, 1980, 0x00}, {0x99, 1999, 0x00}, {0x00, 2000, 0x00},
                        {0x79, 2079, 0x00}, {0x7A, 1980, 0x00}, {0xA0, 2100, 0xFF},
                        {0xFF, 2165, 0xFF}};
  for (const Case& c : cases) {
    // The reset empties the request log; otherwise the second case would find four requests
    // instead of two.
    pc::ResetMachine();
    SetClockRegisters(c.YearRegister, 0x06, 0x15, 0x12, 0x00, 0x00);
    machine::RestoreClockFromCmos();
    int count = 0;
    const pc::DosClockRequest* requests = pc::DosClockRequests(&count);
    ASSERT_EQ(2, count);
    EXPECT_EQ(c.Year, requests[0].A) << +c.YearRegister;
    EXPECT_EQ(c.Result, requests[0].Result) << +c.YearRegister;
  }
  // A malformed time is handed over decoded and refused by DOS.
  pc::ResetMachine();
  // The second 0x5F decodes to 5 * 10 + 15 = 65. A refused date does not stop the time from being
  // sent, so two requests are logged.
  SetClockRegisters(0x24, 0x1A, 0x3F, 0x25, 0x61, 0x5F);
  machine::RestoreClockFromCmos();
  int count = 0;
  const pc::DosClockRequest* requests = pc::DosClockRequests(&count);
  ASSERT_EQ(2, count);
  EXPECT_EQ(20, requests[0].B);  // month 0x1A
  EXPECT_EQ(45, requests[0].C);  // day 0x3F
  EXPECT_EQ(25, requests[1].A);
  EXPECT_EQ(61, requests[1].B);
  EXPECT_EQ(65, requests[1].C);
  EXPECT_EQ(0xFF, requests[0].Result);
  EXPECT_EQ(0xFF, requests[1].Result);
}

// A program run with the machine module between two others, each with an exit action.
std::vector<std::string> events;
pc::Action saved_first = nullptr, saved_last = nullptr;
bool vsync_seen = false;

int DosRequestCount() {
  int count = 0;
  pc::DosClockRequests(&count);
  return count;
}

// Putting the saved pointer back lets the exit chain move on. The request count places this event
// relative to the clock restore: 2 here, after it, and 0 in LastExit, before it.
void FirstExit() {
  pc::ExitProc() = saved_first;
  events.push_back("first exit, requests " + std::to_string(DosRequestCount()));
}
void LastExit() {
  pc::ExitProc() = saved_last;
  events.push_back("last exit, requests " + std::to_string(DosRequestCount()));
}
// Start actions run in module order and each hooks itself in front of the earlier ones, so the
// exit chain runs the last module first.
void StartFirst() {
  saved_first = pc::ExitProc();
  pc::ExitProc() = FirstExit;
}
void StartLast() {
  saved_last = pc::ExitProc();
  pc::ExitProc() = LastExit;
}
void EndMachineRecorded() {
  machine::EndMachine();
  events.push_back("machine end, buffer " + machine::State.LineBuffer);
}
void Main() {
  vsync_seen = machine::State.VsyncEnabled;
  events.push_back("main, buffer " + machine::State.LineBuffer);
  machine::State.LineBuffer = "a line";
}

// argv borrows the characters of the parameter strings, which must stay alive until the run
// returns. Entry 0 is the program name, so the parameters start at 1.
int RunViewerLike(const std::vector<std::string>& parameters) {
  std::vector<const char*> argv = {"viewer"};
  for (const std::string& p : parameters) argv.push_back(p.c_str());
  const pc::ModuleActions modules[] = {{"first", StartFirst, nullptr},
                                       {"machine", machine::StartMachine, EndMachineRecorded},
                                       {"last", StartLast, nullptr}};
  events.clear();
  return pc::RunProgram(static_cast<int>(argv.size()), argv.data(), modules, 3, Main);
}

TEST_F(VirtualPc, ClockRestoreRunsInTheExitChainAfterLaterModules) {
  SetClockRegisters(0x24, 0x05, 0x06, 0x07, 0x08, 0x09);
  // Stale text from before the run; Main has to find the buffer empty.
  machine::State.LineBuffer = "left over";
  EXPECT_EQ(0, RunViewerLike({}));
  const std::vector<std::string> expected = {"main, buffer ", "last exit, requests 0",
                                             "first exit, requests 2", "machine end, buffer "};
  EXPECT_EQ(expected, events);
  EXPECT_EQ(nullptr, pc::ExitProc());
}

TEST_F(VirtualPc, RetraceSwitchIsAnyParameterWithVAsSecondCharacter) {
  struct Case {
    std::vector<std::string> Parameters;
    bool Vsync;
  };
  // Only the character at index 1 counts, in either case: "eVil" matches and "V" is too short. One
  // match in any position is enough, and a later parameter without it, as in "/v" "x", does not
  // undo it.
  const Case cases[] = {
      {{}, true},
      {{"/v"}, false},
      {{"-V"}, false},
      {{"/VGA"}, false},
      {{"xV"}, false},
      {{"V"}, true},
      {{"v"}, true},
      {{"/x"}, true},
      {{""}, true},
      {{"Vv"}, false},
      {{"games", "/v"}, false},
      {{"eVil"}, false},
      {{"/v", "x"}, false},
      {{"games", "x"}, true},
      {{"games", "xV"}, false},
      {{"games", "V"}, true},
  };
  for (const Case& c : cases) {
    machine::State.VsyncEnabled = !c.Vsync;  // whatever it was before, the scan decides
    RunViewerLike(c.Parameters);
    EXPECT_EQ(c.Vsync, vsync_seen) << (c.Parameters.empty() ? "(none)" : c.Parameters[0]);
  }
}

}  // namespace
