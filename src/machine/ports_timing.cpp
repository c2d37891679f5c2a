// SPDX-License-Identifier: GPL-3.0-or-later
// Keyboard ring, I/O ports and timing of the viewer: takes key words from the BIOS keyboard ring,
// makes single port accesses, waits on the BIOS tick count and the BIOS wait service, and reads and
// programs PIT channel 0. Keeps no state.
#include "machine/ports_timing.h"

#include "pc/bios.h"
#include "pc/memory.h"
#include "pc/pit.h"
#include "pc/ports.h"

namespace machine {
namespace {

// The BIOS data area as the program sees it through selector 0x0040.
constexpr uint32_t kBdaBase = 0x400;
constexpr uint16_t kHeadOffset = 0x1A;
constexpr uint16_t kTailOffset = 0x1C;
constexpr uint16_t kRingFirst = 0x1E;
constexpr uint16_t kRingLast = 0x3C;
constexpr uint32_t kTickCount = 0x46C;

constexpr uint16_t kPitData = 0x40;
constexpr uint16_t kPitCommand = 0x43;
constexpr uint8_t kLatchChannel0 = 0x00;
constexpr uint8_t kChannel0Mode2 = 0x34;  // channel 0, low then high byte, rate generator, binary
constexpr uint32_t kPitInputHz = 0x1234DD;

}  // namespace

KeyWord WaitKeyWord() {
  uint16_t head = pc::MemReadWord(kBdaBase + kHeadOffset);
  // The tail changes behind the program's back: it is read afresh on every pass.
  while (pc::MemReadWord(kBdaBase + kTailOffset) == head) {
  }
  KeyWord key = pc::MemReadWord(kBdaBase + head);
  uint16_t next = static_cast<uint16_t>(head + 2);
  if (next > kRingLast) next = kRingFirst;
  pc::MemWriteWord(kBdaBase + kHeadOffset, next);
  return key;
}

bool KeyWaiting() {
  return pc::MemReadWord(kBdaBase + kHeadOffset) != pc::MemReadWord(kBdaBase + kTailOffset);
}

void PortWriteByte(uint16_t port, uint8_t value) {
  pc::PortOut8(port, value);
}

void PortWriteWord(uint16_t port, uint16_t value) {
  pc::PortOut16(port, value);
}

void PortWriteDword(uint16_t port, uint32_t value) {
  pc::PortOut32(port, value);
}

uint8_t PortReadByte(uint16_t port) {
  return pc::PortIn8(port);
}

uint16_t PortReadWord(uint16_t port) {
  return pc::PortIn16(port);
}

uint32_t PortReadDword(uint16_t port) {
  return pc::PortIn32(port);
}

void WaitTicks(uint8_t ticks) {
  uint32_t start = pc::MemReadDword(kTickCount);
  // The first comparison is with the start value itself, so 0 ticks returns at once.
  uint32_t now = start;
  for (;;) {
    int32_t elapsed = static_cast<int32_t>(now - start);  // 32-bit wrap
    // Below the start value the count was reset at midnight: the day's ticks still count.
    if (elapsed < 0) elapsed += pc::kTicksPerDay;
    if (elapsed >= ticks) return;
    now = pc::MemReadDword(kTickCount);
  }
}

void DelayMilliseconds(uint16_t milliseconds) {
  uint32_t microseconds = static_cast<uint32_t>(milliseconds) * 1000;
  pc::BiosWait(static_cast<uint16_t>(microseconds >> 16), static_cast<uint16_t>(microseconds));
}

uint8_t TimerLowByte() {
  pc::PortOut8(kPitCommand, kLatchChannel0);
  return pc::PortIn8(kPitData);
}

uint16_t TimerWord() {
  pc::PortOut8(kPitCommand, kLatchChannel0);
  uint8_t first = pc::PortIn8(kPitData);
  uint8_t second = pc::PortIn8(kPitData);
  // The count's low byte, read first, becomes the high byte of the result.
  return static_cast<uint16_t>(first * 256 + second);
}

uint16_t TimerRandom(uint16_t n) {
  // F10: 0 is outside the contract; it gives 0, the only value from 0 to 0, instead of a division
  // by 0.
  if (n == 0) return 0;
  if (n <= 255) {
    uint16_t q = static_cast<uint16_t>(255 / n + (255 % n != 0 ? 1 : 0));
    return static_cast<uint16_t>(TimerLowByte() / q);
  }
  uint16_t q = static_cast<uint16_t>(65535 / n + (65535 % n != 0 ? 1 : 0));
  return static_cast<uint16_t>(TimerWord() / q);
}

void SetTimerRate(uint16_t hz) {
  // F10: 0 is outside the contract; it is taken as divisor 0, the standard rate, instead of a
  // division by 0.
  uint16_t divisor = hz == 0 ? 0 : static_cast<uint16_t>(kPitInputHz / hz);  // low 16 bits only
  pc::PortOut8(kPitCommand, kChannel0Mode2);
  pc::PortOut8(kPitData, static_cast<uint8_t>(divisor));
  pc::PortOut8(kPitData, static_cast<uint8_t>(divisor >> 8));
}

void RestoreTimerRate() {
  pc::PortOut8(kPitCommand, kChannel0Mode2);
  pc::PortOut8(kPitData, 0x00);
  pc::PortOut8(kPitData, 0x00);
}

}  // namespace machine
