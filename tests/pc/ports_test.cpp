// SPDX-License-Identifier: GPL-3.0-or-later
// The port bus: routing, unknown ports, wide accesses split into byte accesses, and the trace.
#include "pc/ports.h"

#include <gtest/gtest.h>

#include "pc/vga.h"
#include "pc/virtual_pc.h"

namespace {

using pc_test::VirtualPc;

TEST_F(VirtualPc, UnknownPortsReadFFAndIgnoreWrites) {
  for (uint16_t port : {0x00, 0x41, 0x42, 0x60, 0x3C6, 0x3D4, 0xFFFF}) {
    pc::PortOut8(port, 0x12);
    EXPECT_EQ(0xFF, pc::PortIn8(port)) << port;
  }
  EXPECT_EQ(0xFFFF, pc::PortIn16(0x1234));
  EXPECT_EQ(0xFFFFFFFFu, pc::PortIn32(0xFFFE));  // port numbers wrap at 16 bits
}

TEST_F(VirtualPc, WideAccessesReachConsecutivePortsLowByteFirst) {
  pc::PortOut16(0x3C8, 0x2A05);  // write index 5, then red 0x2A
  pc::PortOut16(0x3C9, 0x0B0A);  // green; the high byte goes to 0x3CA, where nothing is
  pc::PortOut8(0x3C9, 0x0C);
  EXPECT_EQ(0x2A, pc::DacEntries()[15]);
  EXPECT_EQ(0x0A, pc::DacEntries()[16]);
  EXPECT_EQ(0x0C, pc::DacEntries()[17]);
  pc::PortOut8(0x3C7, 5);
  EXPECT_EQ(0xFF2A, pc::PortIn16(0x3C9));  // red of entry 5, and nothing at 0x3CA
  pc::PortOut32(0x3C7, 0x00000005);        // read index 5 (0x3C8 gets 0: write index 0)
  EXPECT_EQ(0u, pc::PortIn8(0x3C8));
  EXPECT_EQ(0x2A, pc::PortIn8(0x3C9));
}

TEST_F(VirtualPc, TraceRecordsEveryAccessAsIssued) {
  pc::PortOut8(0x3C8, 1);  // before the trace is on
  pc::EnablePortTrace(true);
  pc::PortOut8(0x3C8, 0);
  pc::PortOut16(0x3C8, 0x1F00);
  pc::PortIn8(0x3C9);
  pc::PortIn16(0x1234);
  pc::PortOut32(0x80, 0xDEADBEEF);
  pc::EnablePortTrace(false);
  pc::PortOut8(0x3C8, 2);
  const std::vector<pc::PortAccess> expected = {{0x3C8, 0, 8, true},
                                                {0x3C8, 0x1F00, 16, true},
                                                {0x3C9, 0, 8, false},
                                                {0x1234, 0xFFFF, 16, false},
                                                {0x80, 0xDEADBEEF, 32, true}};
  const std::vector<pc::PortAccess>& trace = pc::PortTrace();
  ASSERT_EQ(expected.size(), trace.size());
  for (size_t i = 0; i < expected.size(); i++) {
    EXPECT_EQ(expected[i].Port, trace[i].Port) << i;
    EXPECT_EQ(expected[i].Value, trace[i].Value) << i;
    EXPECT_EQ(expected[i].Width, trace[i].Width) << i;
    EXPECT_EQ(expected[i].Write, trace[i].Write) << i;
  }
  pc::ClearPortTrace();
  EXPECT_TRUE(pc::PortTrace().empty());
}

}  // namespace
