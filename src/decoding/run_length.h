// SPDX-License-Identifier: GPL-3.0-or-later
// The pixel steps of the two run-length coded kinds, called by DecodeSprite once it has set up the
// new directory entry. Each writes straight into PixelPool from `start` (the entry's PixelOffset)
// and never past the pool's end: a run that would pass it fails the sprite.
#pragma once
#include <cstdint>

#include "decoding/image_store.h"

namespace decoding {

// F102: the most bytes of run-length code that one load reads. Every pixel that reaches the pool
// costs at most 4 byte reads (a PCK run FE 01 x, whose next code byte is read twice; an SPK run
// FE FF 01 00 x y gives two pixels for 6), so a load that has read four bytes per pool byte, plus
// the 64 KiB in which PCK records start, can only be reading codes that add nothing. The record or
// picture in hand then ends as at the end of the file, and every later record of the same load
// ends right after its top offset byte.
constexpr uint32_t kRunLengthBudget = 4 * kPixelPoolSize + 65536;

// Gives a new load its whole budget (the loader calls it at the start of every load).
void StartRunLengthBudget();

// SPK: 16-bit little-endian code words from the current position of ImageFile. Sets e.Height from
// the pixels produced. False only when a run would pass the end of the pool.
bool DecodeSpkPixels(SpriteEntry& e, uint64_t start);

// PCK: one record from the current position of ImageFile. Sets e.TopOffset and e.Height. False
// when a byte the record needs does not arrive or a run would pass the end of the pool.
bool DecodePckPixels(SpriteEntry& e, uint64_t start);

}  // namespace decoding
