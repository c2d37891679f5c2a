// SPDX-License-Identifier: GPL-3.0-or-later
// The I/O port bus of the stand-in PC. Each access is routed to the device at that port: the VGA
// DAC (0x3C7, 0x3C8, 0x3C9), input status register 1 (0x3DA), PIT channel 0 (0x40, 0x43) and the
// CMOS clock (0x70, 0x71). Unknown ports read 0xFF and ignore writes.
#pragma once
#include <cstdint>
#include <vector>

namespace pc {

uint8_t PortIn8(uint16_t port);
uint16_t PortIn16(uint16_t port);
uint32_t PortIn32(uint16_t port);
void PortOut8(uint16_t port, uint8_t value);
void PortOut16(uint16_t port, uint16_t value);
void PortOut32(uint16_t port, uint32_t value);

// A record of port accesses, for tests.
struct PortAccess {
  uint16_t Port;
  uint32_t Value;
  uint8_t Width;  // 8, 16 or 32
  bool Write;
};
void EnablePortTrace(bool on);
void ClearPortTrace();
const std::vector<PortAccess>& PortTrace();

}  // namespace pc
