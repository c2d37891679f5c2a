// SPDX-License-Identifier: GPL-3.0-or-later
// The stand-in keyboard interrupt: the one place that stores key words in the BIOS keyboard ring.
#pragma once
#include <cstdint>

namespace pc {

// Stores a key word (character in the low byte, scan code in the high byte) at the ring's tail and
// advances the tail, as the BIOS keyboard interrupt does; when the ring is full the word is dropped
// (returns false).
bool DeliverKeyWord(uint16_t key_word);

// The BIOS keyboard flags byte at 0x417 (bit 5: NumLock).
uint8_t KeyboardFlags();
void SetKeyboardFlags(uint8_t flags);

}  // namespace pc
