// SPDX-License-Identifier: GPL-3.0-or-later
// DecodeSprite: the common frame of every kind (the new directory entry and its place in the pool)
// and the four raw kinds SCR, GRF, OBR and DAT; SPK and PCK pixels come from run_length.cpp.
#include "decoding/image_store.h"
#include "decoding/loader.h"
#include "decoding/run_length.h"
#include "machine/video.h"

namespace decoding {

namespace {

constexpr uint16_t kSpkWidth = 320;
constexpr uint16_t kPckWidth = 31;

uint16_t BigEndian16(const uint8_t* bytes) {
  return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}

// F14: no load writes past the pixel pool.
bool FitsPool(uint64_t start, uint64_t bytes) {
  return start + bytes <= kPixelPoolSize;
}

// GRF and OBR pixels: one read of n mod 65536 bytes (the read length is 16 bits), which must
// deliver all n.
bool ReadRawPicture(const SpriteEntry& e, uint64_t start) {
  const uint32_t n = uint32_t{e.Width} * e.Height;
  if (!FitsPool(start, n)) return false;
  const uint16_t asked = static_cast<uint16_t>(n);  // 16-bit read length: wraps above 65535
  return machine::ReadBytes(State.ImageFile, Store.PixelPool + start, asked) == n;
}

bool DecodeRaw(uint8_t kind, uint16_t tile_width, SpriteEntry& e, uint64_t start) {
  uint8_t header[5];
  switch (kind) {
    case kKindScr: {
      e.Width = machine::kScreenWidth;
      e.Height = machine::kScreenHeight;
      const uint32_t n = machine::kScreenBytes;
      if (!FitsPool(start, n)) return false;
      return machine::ReadBytes(State.ImageFile, Store.PixelPool + start, n) == n;
    }
    case kKindGrf:
      if (machine::ReadBytes(State.ImageFile, header, 5) != 5) return false;
      // The header holds width - 1 and height - 1; adding 1 wraps 65535 to 0.
      e.Width = static_cast<uint16_t>(BigEndian16(header) + 1);
      e.Height = static_cast<uint16_t>(BigEndian16(header + 2) + 1);
      if (machine::ReadBytes(State.ImageFile, Store.Palette, sizeof(Store.Palette)) !=
          sizeof(Store.Palette)) {
        return false;
      }
      ScalePaletteTo6Bit();
      State.PaletteFromPicture = true;
      return ReadRawPicture(e, start);
    case kKindObr:
      if (machine::ReadBytes(State.ImageFile, header, 4) != 4) return false;
      e.Width = BigEndian16(header);
      e.Height = BigEndian16(header + 2);
      return ReadRawPicture(e, start);
    case kKindDat: {
      e.Width = tile_width;
      e.Height = 0;
      // F20: a tile width of 0, or more rows than 16 bits count, fails the load.
      if (tile_width == 0) return false;  // no tile width: no height either
      const uint32_t length = machine::Length(State.ImageFile);
      const uint32_t rows = length / tile_width;
      if (rows > UINT16_MAX) return false;  // more rows than the entry can count
      e.Height = static_cast<uint16_t>(rows);
      // The rows are read from the current position to the end of the file, which may reach a
      // partial row past the sprite's own size.
      const uint32_t position = machine::Position(State.ImageFile);
      const uint32_t remaining = length > position ? length - position : 0;
      if (!FitsPool(start, uint64_t{e.Width} * e.Height) || !FitsPool(start, remaining)) {
        return false;
      }
      // F101: the length measured above bounds the read, however the file changes meanwhile: a
      // file that grows during the load is read as it was measured, and a partial last row is read
      // only as far as that length (and fails).
      uint32_t pos = 0;
      while (pos < remaining && !machine::AtEnd(State.ImageFile)) {
        const uint32_t left = remaining - pos;
        const uint32_t asked = left < e.Width ? left : e.Width;
        if (machine::ReadBytes(State.ImageFile, Store.PixelPool + start + pos, asked) != e.Width) {
          return false;
        }
        pos += e.Width;
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

uint16_t DecodeSprite(uint16_t index_or_width, uint8_t kind, bool position_by_tab) {
  if (Store.SpriteCount >= kMaxSprites) return kLoadFailed;
  if (kind < kKindSpk || kind > kKindObr) return kLoadFailed;
  const uint16_t i = Store.SpriteCount;
  ++Store.SpriteCount;  // the entry stays counted if the decode fails
  SpriteEntry& e = Store.Sprites[i];

  if (kind == kKindPck && position_by_tab) {
    // F18: only offsets that were read from the TAB are used.
    if (index_or_width >= Store.TabEntryCount || index_or_width >= kMaxTabEntries)
      return kLoadFailed;
    machine::SetPosition(State.ImageFile, State.TabOffsets[index_or_width]);
    if (machine::TakeIoResult() != 0) return kLoadFailed;
  }

  // Sprites lie in the pool in directory order without gaps. The offset is stored in 32 bits; the
  // pool checks use the sum before it is cut to 32 bits.
  uint64_t start = 0;
  if (i > 0) {
    const SpriteEntry& p = Store.Sprites[i - 1];
    start = uint64_t{p.PixelOffset} + uint32_t{p.Width} * p.Height;
  }
  e.PixelOffset = static_cast<uint32_t>(start);  // 32-bit sum, as the offsets are stored
  e.TopOffset = 0;
  e.FirstRow = 0;

  bool ok = false;
  switch (kind) {
    case kKindSpk:
      e.Width = kSpkWidth;
      e.Height = 0;
      ok = DecodeSpkPixels(e, start);
      break;
    case kKindPck:
      e.Width = kPckWidth;
      e.Height = 0;
      ok = DecodePckPixels(e, start);
      break;
    default:
      ok = DecodeRaw(kind, index_or_width, e, start);
      break;
  }
  return ok ? i : kLoadFailed;
}

}  // namespace decoding
