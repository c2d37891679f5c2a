// SPDX-License-Identifier: GPL-3.0-or-later
// The pixel steps of the two run-length coded kinds, called by DecodeSprite once it has set up the
// new directory entry. Each writes straight into PixelPool from `start` (the entry's PixelOffset)
// and never past the pool's end: a run that would pass it fails the sprite.
#pragma once
#include <cstdint>

#include "decoding/image_store.h"

namespace decoding {

// SPK: 16-bit little-endian code words from the current position of ImageFile. Sets e.Height from
// the pixels produced. False only when a run would pass the end of the pool.
bool DecodeSpkPixels(SpriteEntry& e, uint64_t start);

// PCK: one record from the current position of ImageFile. Sets e.TopOffset and e.Height. False
// when a byte the record needs does not arrive or a run would pass the end of the pool.
bool DecodePckPixels(SpriteEntry& e, uint64_t start);

}  // namespace decoding
