// SPDX-License-Identifier: GPL-3.0-or-later
// The image store: the one home of decoded pictures (palette, sprite directory, pixel pool) and the
// objects beside it (PaletteFromPicture, ImageFile, TabOffsets, TabFile, BaseDirectory). Static and
// fixed in size; nothing is allocated while pictures are decoded.
#pragma once
#include <cstdint>
#include <string>

#include "machine/files.h"

namespace decoding {

constexpr uint16_t kMaxSprites = 256;
constexpr uint32_t kPixelPoolSize = 1048576;
constexpr uint16_t kMaxTabEntries = 512;
constexpr uint8_t kTransparentColour = 255;
constexpr uint16_t kAllSprites = 0xFFFF;
constexpr uint16_t kLoadFailed = 0xFFFF;  // -1

enum FileKind : uint8_t {
  kKindNone = 0,
  kKindSpk = 1,
  kKindPck = 2,
  kKindScr = 3,
  kKindGrf = 4,
  kKindDat = 5,
  kKindObr = 6,
};

struct SpriteEntry {
  uint16_t Width;
  uint16_t Height;
  uint32_t PixelOffset;
  uint16_t TopOffset;
  uint16_t FirstRow;
};

struct ImageStore {
  uint8_t Palette[768];
  SpriteEntry Sprites[kMaxSprites];
  uint8_t FileKind;
  std::string OpenFileName;  // at most 12 characters, upper case
  uint16_t SpriteCount;
  uint16_t TabEntryCount;
  uint8_t PixelPool[kPixelPoolSize];
};

extern ImageStore Store;
extern bool PaletteFromPicture;
extern machine::ByteFile ImageFile;
extern uint16_t TabOffsets[kMaxTabEntries];
extern machine::ByteFile TabFile;
extern std::string BaseDirectory;
// F17: true while the held file is a PCK whose TAB companion could not be read: the next load of
// the same name reads the TAB again instead of decoding with offsets of another file.
extern bool TabReadPending;

// Shifts each of the 768 Palette bytes right by 2 bits (8-bit file values to 6-bit DAC values).
void ScalePaletteTo6Bit();

// Start state of the module: the whole store zero, PaletteFromPicture false, no file held,
// TabOffsets zero, BaseDirectory empty. A file still held is closed first.
void StartDecoding();

}  // namespace decoding
