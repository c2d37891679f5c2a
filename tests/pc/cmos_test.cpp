// SPDX-License-Identifier: GPL-3.0-or-later
// The CMOS clock: BCD registers from the host's local time, status registers, the register select
// with its NMI bit, held clock contents and the test hook.
#include "pc/cmos.h"

#include <gtest/gtest.h>

#include "pc/ports.h"
#include "pc/virtual_pc.h"

namespace {

using pc_test::VirtualPc;

// Checks the emulated clock chip in two ways: on a separate Cmos object that is handed a fixed
// time, and through ports 0x70 and 0x71 of the virtual PC, where the time comes from the host. In
// both, a register has to be selected before its data is read, and the selection lasts until the
// next one. ReadRegister does this pair of port accesses, and Bcd builds the expected bytes.
uint8_t ReadRegister(uint8_t reg) {
  pc::PortOut8(0x70, reg);
  return pc::PortIn8(0x71);
}

// Two digits at most: 59 gives 5 * 16 + 9 = 0x59, while 100 would give 0xA0, which is not BCD.
uint8_t Bcd(unsigned v) {
  return static_cast<uint8_t>((v / 10) * 16 + v % 10);
}

TEST(Cmos, ClockRegistersAreTheTimeInBcd) {
  struct Case {
    pc::LocalTime Time;
    uint8_t Registers[8];  // 0, 2, 4, 6, 7, 8, 9, 0x32
  };
  // The weekday counts from Sunday as 0 in LocalTime but from 1 in register 6, so Thursday, 4,
  // reads as 5. The year is split between register 9 and the century in 0x32.
  const Case cases[] = {
      {{2024, 2, 29, 4, 23, 59, 58, 0}, {0x58, 0x59, 0x23, 0x05, 0x29, 0x02, 0x24, 0x20}},
      {{1999, 12, 31, 5, 0, 0, 0, 0}, {0x00, 0x00, 0x00, 0x06, 0x31, 0x12, 0x99, 0x19}},
      {{2000, 1, 2, 0, 9, 7, 5, 0}, {0x05, 0x07, 0x09, 0x01, 0x02, 0x01, 0x00, 0x20}},
  };
  const uint8_t regs[8] = {0, 2, 4, 6, 7, 8, 9, 0x32};
  for (const Case& c : cases) {
    pc::Cmos cmos;
    pc::CmosReset(cmos);
    for (int i = 0; i < 8; i++) {
      pc::CmosSelect(cmos, regs[i]);
      EXPECT_EQ(c.Registers[i], pc::CmosReadData(cmos, c.Time))
          << c.Time.Year << " reg " << +regs[i];
    }
  }
}

TEST(Cmos, StatusRegistersAndSelect) {
  pc::Cmos cmos;
  pc::CmosReset(cmos);
  const pc::LocalTime t{2024, 5, 6, 1, 7, 8, 9, 0};
  struct Case {
    uint8_t Select, Value;
  };
  // Status A: no update in progress; B: 24-hour and BCD; D: battery good. Bit 7 masks the NMI.
  const Case cases[] = {{0x0A, 0x26}, {0x0B, 0x02}, {0x0C, 0x00}, {0x0D, 0x80},
                        {0x89, 0x24}, {0x80, 0x09}, {0x8B, 0x02}, {0x01, 0x00}};
  // Bit 7 is left out of the register number: 0x89 selects register 9 and reads the year, 0x24.
  for (const Case& c : cases) {
    pc::CmosSelect(cmos, c.Select);
    EXPECT_EQ(c.Value, pc::CmosReadData(cmos, t)) << +c.Select;
  }
}

TEST(Cmos, StoredClockRegistersHoldTheClock) {
  pc::Cmos cmos;
  pc::CmosReset(cmos);
  const pc::LocalTime t{2024, 5, 6, 1, 7, 8, 9, 0};
  pc::CmosSelect(cmos, 0x0D);
  pc::CmosWriteData(cmos, 0x00);  // read-only
  EXPECT_EQ(0x80, pc::CmosReadData(cmos, t));
  pc::CmosSelect(cmos, 4);
  pc::CmosWriteData(cmos, 0x17);
  // At this time a running clock would give 0x23 for the hour, so reading 0x17 shows that the
  // written value is held.
  const pc::LocalTime later{2025, 1, 1, 3, 23, 0, 0, 0};
  EXPECT_EQ(0x17, pc::CmosReadData(cmos, later));
  pc::CmosSelect(cmos, 0x20);
  pc::CmosWriteData(cmos, 0xAB);
  EXPECT_EQ(0xAB, pc::CmosReadData(cmos, later));
}

TEST_F(VirtualPc, CmosPortsReadTheHostsLocalTime) {
  // Retried when the second changes between the reads.
  for (int attempt = 0; attempt < 5; attempt++) {
    pc::LocalTime before = pc::HostLocalTime();
    uint8_t regs[8];
    const uint8_t numbers[8] = {0, 2, 4, 6, 7, 8, 9, 0x32};
    for (int i = 0; i < 8; i++) regs[i] = ReadRegister(numbers[i]);
    pc::LocalTime after = pc::HostLocalTime();
    // An equal second and minute on both sides mean that the registers were read within one second
    // and can be compared with the earlier time.
    if (before.Second != after.Second || before.Minute != after.Minute) continue;
    const uint8_t expected[8] = {
        Bcd(before.Second), Bcd(before.Minute), Bcd(before.Hour),        Bcd(before.Weekday + 1u),
        Bcd(before.Day),    Bcd(before.Month),  Bcd(before.Year % 100u), Bcd(before.Year / 100u)};
    for (int i = 0; i < 8; i++) EXPECT_EQ(expected[i], regs[i]) << "register " << +numbers[i];
    return;
  }
  FAIL() << "the host's clock kept changing its second";
}

TEST_F(VirtualPc, TestHookSetsRegistersExactly) {
  struct Case {
    uint8_t Register, Value;
  };
  // 0xA0 is not valid BCD; it has to come back unchanged.
  const Case cases[] = {{0, 0x58}, {2, 0x59}, {4, 0x23},   {7, 0x31},
                        {8, 0x12}, {9, 0xA0}, {0x0B, 0x06}};
  for (const Case& c : cases) pc::SetCmosRegister(c.Register, c.Value);
  for (const Case& c : cases) EXPECT_EQ(c.Value, ReadRegister(c.Register)) << +c.Register;
  EXPECT_EQ(0xFF, pc::PortIn8(0x70));  // write-only
  pc::ResetMachine();
  EXPECT_FALSE(pc::TheCmos().ClockHeld);
}

}  // namespace
