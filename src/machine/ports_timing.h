// SPDX-License-Identifier: GPL-3.0-or-later
// Keyboard ring, I/O ports and timing of the viewer: the BIOS keyboard ring in the BIOS data area,
// single port accesses, the BIOS tick count and wait service, PIT channel 0.
#pragma once
#include <cstdint>

namespace machine {

using KeyWord = uint16_t;  // character code in the low byte, scan code in the high byte

KeyWord WaitKeyWord();
bool KeyWaiting();

void PortWriteByte(uint16_t port, uint8_t value);
void PortWriteWord(uint16_t port, uint16_t value);
void PortWriteDword(uint16_t port, uint32_t value);
uint8_t PortReadByte(uint16_t port);
uint16_t PortReadWord(uint16_t port);
uint32_t PortReadDword(uint16_t port);

void WaitTicks(uint8_t ticks);
void DelayMilliseconds(uint16_t milliseconds);
uint8_t TimerLowByte();
uint16_t TimerWord();
uint16_t TimerRandom(uint16_t n);
void SetTimerRate(uint16_t hz);
void RestoreTimerRate();

}  // namespace machine
