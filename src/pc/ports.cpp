// SPDX-License-Identifier: GPL-3.0-or-later
// The port bus of the stand-in PC: routes each access to its device and records it in the trace
// when tracing is on. 16- and 32-bit accesses reach the 8-bit devices as consecutive byte accesses
// at port, port + 1, ..., low byte first, as on the PC's 8-bit bus.
#include "pc/ports.h"

#include "pc/cmos.h"
#include "pc/pit.h"
#include "pc/vga_dac.h"
#include "pc/vga_status.h"

namespace pc {
namespace {

bool trace_on = false;
std::vector<PortAccess> trace;

uint8_t DeviceIn(uint16_t port) {
  switch (port) {
    case 0x3C7:
      return DacState(TheDac());
    case 0x3C8:
      return TheDac().WriteIndex;
    case 0x3C9:
      return DacReadData(TheDac());
    case 0x3DA:
      return PollInputStatus();
    case 0x40:
    case 0x43:
      return PitPortIn(port);
    case 0x70:
    case 0x71:
      return CmosPortIn(port);
    default:
      return 0xFF;
  }
}

void DeviceOut(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x3C7:
      DacSetReadIndex(TheDac(), value);
      break;
    case 0x3C8:
      DacSetWriteIndex(TheDac(), value);
      break;
    case 0x3C9:
      DacWriteData(TheDac(), value);
      break;
    case 0x40:
    case 0x43:
      PitPortOut(port, value);
      break;
    case 0x70:
    case 0x71:
      CmosPortOut(port, value);
      break;
    default:
      break;
  }
}

void Record(uint16_t port, uint32_t value, uint8_t width, bool write) {
  if (trace_on) trace.push_back(PortAccess{port, value, width, write});
}

}  // namespace

uint8_t PortIn8(uint16_t port) {
  uint8_t value = DeviceIn(port);
  Record(port, value, 8, false);
  return value;
}

uint16_t PortIn16(uint16_t port) {
  uint16_t low = DeviceIn(port);
  uint16_t high = DeviceIn(static_cast<uint16_t>(port + 1));  // port numbers wrap at 16 bits
  uint16_t value = static_cast<uint16_t>(low | (high << 8));
  Record(port, value, 16, false);
  return value;
}

uint32_t PortIn32(uint16_t port) {
  uint32_t value = 0;
  for (int i = 0; i < 4; i++) {
    value |= static_cast<uint32_t>(DeviceIn(static_cast<uint16_t>(port + i))) << (8 * i);
  }
  Record(port, value, 32, false);
  return value;
}

void PortOut8(uint16_t port, uint8_t value) {
  Record(port, value, 8, true);
  DeviceOut(port, value);
}

void PortOut16(uint16_t port, uint16_t value) {
  Record(port, value, 16, true);
  DeviceOut(port, static_cast<uint8_t>(value));
  DeviceOut(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

void PortOut32(uint16_t port, uint32_t value) {
  Record(port, value, 32, true);
  for (int i = 0; i < 4; i++) {
    DeviceOut(static_cast<uint16_t>(port + i), static_cast<uint8_t>(value >> (8 * i)));
  }
}

void EnablePortTrace(bool on) {
  trace_on = on;
}

void ClearPortTrace() {
  trace.clear();
}

const std::vector<PortAccess>& PortTrace() {
  return trace;
}

}  // namespace pc
