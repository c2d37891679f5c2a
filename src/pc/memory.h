// SPDX-License-Identifier: GPL-3.0-or-later
// Conventional memory of the stand-in PC: 1 MiB addressed linearly, with the BIOS data area at
// 0x400 and mode-13h video memory at 0xA0000. Reads of the keyboard ring tail and the tick count
// are polled places: they bring the devices up to the clock and let the host run (pc/host.h).
// - A read that starts at the tail (0x41C) while the ring is empty (tail equal to head) and the
//   tail as at the previous such read waits for a key: pc::WaitForChange(now + 1/60 s, Keyboard),
//   then the tail is read again.
// - Any read or write that touches the tick count or midnight flag (0x46C-0x470) first brings the
//   tick count up to the clock. A read that starts at 0x46C and finds the count as the two previous
//   such reads did waits for the next tick (WaitReason::Ticks), then reads it again. (One repeat is
//   let through: it can be a program taking a start value just after an earlier read.)
// Addresses past 1 MiB read 0xFF and ignore writes.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pc {

constexpr uint32_t kMemorySize = 0x100000;
constexpr uint32_t kVideoMemory = 0xA0000;
// The mode-13h screen: 320 x 200 pixels, one byte each, row after row from 0xA0000.
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr uint32_t kVideoMemorySize = kScreenWidth * kScreenHeight;

// BIOS data area.
constexpr uint32_t kBdaKeyboardFlags = 0x417;  // bit 5: NumLock on
constexpr uint32_t kBdaKeyboardHead = 0x41A;   // offset from 0x400 of the next key word to take
constexpr uint32_t kBdaKeyboardTail = 0x41C;   // offset from 0x400 where the next key word goes
constexpr uint32_t kBdaKeyboardRing = 0x41E;   // 16 key words, to 0x43D
constexpr uint32_t kBdaKeyboardBufferStart = 0x480;  // the BIOS's own ring start offset (0x1E)
constexpr uint32_t kBdaKeyboardBufferEnd = 0x482;    // the BIOS's own ring end offset (0x3E)
constexpr uint32_t kBdaTickCount = 0x46C;            // 32-bit ticks since midnight
constexpr uint32_t kBdaMidnightFlag = 0x470;         // set when the tick count wraps at midnight
constexpr uint32_t kBdaVideoMode = 0x449;            // the mode last set by the BIOS video service
constexpr uint32_t kTextMemory = 0xB8000;  // the colour text screen, character and attribute

uint8_t MemReadByte(uint32_t linear);
uint16_t MemReadWord(uint32_t linear);
uint32_t MemReadDword(uint32_t linear);
void MemWriteByte(uint32_t linear, uint8_t value);
void MemWriteWord(uint32_t linear, uint16_t value);
void MemWriteDword(uint32_t linear, uint32_t value);
// Block copies between program memory and conventional memory (the DPMI host's access to the
// first megabyte). Addresses past 1 MiB are not written.
void MemCopyTo(uint32_t linear, const void* source, size_t count);
void MemCopyFrom(void* destination, uint32_t linear, size_t count);

// Direct view of conventional memory for the devices and the host's monitor (read only).
const uint8_t* MemoryView();
// Writable conventional memory for the stand-in devices (keyboard interrupt, timer, BIOS), which
// store into the BIOS data area without making a polled read.
uint8_t* DeviceMemory();

// Power-on state: all zero, BIOS data area initialised (keyboard ring empty at 0x1E, tick count
// from the host's local time of day).
void ResetMemory();

}  // namespace pc
