// SPDX-License-Identifier: GPL-3.0-or-later
// The stand-in keyboard interrupt: stores key words at the BIOS keyboard ring's tail, within the
// ring bounds that the BIOS keeps at 0x480 and 0x482, and the keyboard flags byte.
#include "pc/keyboard.h"

#include "pc/memory.h"

namespace pc {
namespace {

uint16_t Word(const uint8_t* memory, uint32_t linear) {
  return static_cast<uint16_t>(memory[linear] | (memory[linear + 1] << 8));
}

void PutWord(uint8_t* memory, uint32_t linear, uint16_t value) {
  memory[linear] = static_cast<uint8_t>(value);
  memory[linear + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

bool DeliverKeyWord(uint16_t key_word) {
  uint8_t* memory = DeviceMemory();
  uint16_t head = Word(memory, kBdaKeyboardHead);
  uint16_t tail = Word(memory, kBdaKeyboardTail);
  uint16_t next = static_cast<uint16_t>(tail + 2);  // offsets wrap at 16 bits, as in segment 0x40
  if (next >= Word(memory, kBdaKeyboardBufferEnd)) next = Word(memory, kBdaKeyboardBufferStart);
  if (next == head) return false;  // full: one slot always stays free
  // 0x400 + a 16-bit offset + 1 lies below 1 MiB, so any tail a program left is a safe store.
  PutWord(memory, 0x400u + tail, key_word);
  PutWord(memory, kBdaKeyboardTail, next);
  return true;
}

uint8_t KeyboardFlags() {
  return MemoryView()[kBdaKeyboardFlags];
}

void SetKeyboardFlags(uint8_t flags) {
  DeviceMemory()[kBdaKeyboardFlags] = flags;
}

}  // namespace pc
