// SPDX-License-Identifier: GPL-3.0-or-later
// Conventional memory of the stand-in PC and its two polled places in the BIOS data area (the
// keyboard ring tail and the tick count).
#include "pc/memory.h"

#include <cstring>

#include "pc/clock.h"
#include "pc/host.h"
#include "pc/pit.h"

namespace pc {
namespace {

uint8_t memory[kMemorySize];

// What the previous polls of each place read: the value and how many reads in a row gave it.
struct PollState {
  bool Valid;
  uint32_t Value;
  uint32_t Repeats;
};
PollState tail_poll;
PollState tick_poll;

uint16_t RawWord(uint32_t linear) {
  return static_cast<uint16_t>(memory[linear] | (memory[linear + 1] << 8));
}

uint32_t RawDword(uint32_t linear) {
  return RawWord(linear) | (static_cast<uint32_t>(RawWord(linear + 2)) << 16);
}

void RawWriteWord(uint32_t linear, uint16_t value) {
  memory[linear] = static_cast<uint8_t>(value);
  memory[linear + 1] = static_cast<uint8_t>(value >> 8);
}

bool TouchesTickCount(uint32_t linear, uint32_t width) {
  return linear < kBdaMidnightFlag + 1 && linear + width > kBdaTickCount;
}

// The polled places, visited before a read of `width` bytes at `linear` returns its value.
// F8: a poll of an unchanged value sleeps until it can change instead of spinning.
void Poll(uint32_t linear, uint32_t width) {
  if (TouchesTickCount(linear, width)) UpdateTickCount();
  if (linear == kBdaKeyboardTail) {
    uint16_t tail = RawWord(kBdaKeyboardTail);
    bool empty = tail == RawWord(kBdaKeyboardHead);
    if (empty && tail_poll.Valid && tail_poll.Value == tail) {
      WaitForChange(ClockNow() + kKeyFrameNs, WaitReason::Keyboard);
      tail = RawWord(kBdaKeyboardTail);
    }
    tail_poll = {true, tail, 1};
  } else if (linear == kBdaTickCount) {
    uint32_t ticks = RawDword(kBdaTickCount);
    bool same = tick_poll.Valid && tick_poll.Value == ticks;
    // One repeat can be a program taking a start value just after an earlier read; the second
    // repeat is a poll, and it waits.
    if (same && tick_poll.Repeats >= 2) {
      WaitForChange(NextTickTime(), WaitReason::Ticks);
      UpdateTickCount();
      ticks = RawDword(kBdaTickCount);
      same = ticks == tick_poll.Value;
    }
    tick_poll = {true, ticks, same ? tick_poll.Repeats + 1 : 1};
  }
}

uint8_t ByteAt(uint32_t linear) {
  return linear < kMemorySize ? memory[linear] : 0xFF;
}

void StoreByte(uint32_t linear, uint8_t value) {
  if (linear < kMemorySize) memory[linear] = value;
}

}  // namespace

uint8_t MemReadByte(uint32_t linear) {
  Poll(linear, 1);
  return ByteAt(linear);
}

uint16_t MemReadWord(uint32_t linear) {
  Poll(linear, 2);
  return static_cast<uint16_t>(ByteAt(linear) | (ByteAt(linear + 1) << 8));
}

uint32_t MemReadDword(uint32_t linear) {
  Poll(linear, 4);
  uint32_t value = 0;
  for (uint32_t i = 0; i < 4; i++) value |= static_cast<uint32_t>(ByteAt(linear + i)) << (8 * i);
  return value;
}

void MemWriteByte(uint32_t linear, uint8_t value) {
  if (TouchesTickCount(linear, 1)) UpdateTickCount();
  StoreByte(linear, value);
}

void MemWriteWord(uint32_t linear, uint16_t value) {
  if (TouchesTickCount(linear, 2)) UpdateTickCount();
  StoreByte(linear, static_cast<uint8_t>(value));
  StoreByte(linear + 1, static_cast<uint8_t>(value >> 8));
}

void MemWriteDword(uint32_t linear, uint32_t value) {
  if (TouchesTickCount(linear, 4)) UpdateTickCount();
  for (uint32_t i = 0; i < 4; i++) StoreByte(linear + i, static_cast<uint8_t>(value >> (8 * i)));
}

void MemCopyTo(uint32_t linear, const void* source, size_t count) {
  if (linear >= kMemorySize) return;
  if (count > kMemorySize - linear) count = kMemorySize - linear;
  if (TouchesTickCount(linear, static_cast<uint32_t>(count))) UpdateTickCount();
  std::memcpy(&memory[linear], source, count);
}

void MemCopyFrom(void* destination, uint32_t linear, size_t count) {
  // Bytes past 1 MiB read as 0xFF, as single reads do.
  size_t inside = linear < kMemorySize ? kMemorySize - linear : 0;
  if (inside > count) inside = count;
  if (inside > 0) {
    if (TouchesTickCount(linear, static_cast<uint32_t>(inside))) UpdateTickCount();
    std::memcpy(destination, &memory[linear], inside);
  }
  std::memset(static_cast<uint8_t*>(destination) + inside, 0xFF, count - inside);
}

const uint8_t* MemoryView() {
  return memory;
}

uint8_t* DeviceMemory() {
  return memory;
}

void ResetMemory() {
  std::memset(memory, 0, sizeof memory);
  RawWriteWord(kBdaKeyboardHead, 0x1E);
  RawWriteWord(kBdaKeyboardTail, 0x1E);
  RawWriteWord(kBdaKeyboardBufferStart, 0x1E);
  RawWriteWord(kBdaKeyboardBufferEnd, 0x3E);
  memory[kBdaVideoMode] = 0x03;
  StartTickCount();
  tail_poll = {};
  tick_poll = {};
}

}  // namespace pc
