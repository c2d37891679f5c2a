// SPDX-License-Identifier: GPL-3.0-or-later
// The image store: the one home of decoded pictures (palette, sprite directory, pixel pool), the
// objects beside it, and the named operations through which the other modules change either.
// Static and fixed in size; nothing is allocated while pictures are decoded.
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

// The objects of the module beside the store, in one record: a reset by assignment gives every
// field its starting value.
struct DecodingState {
  bool PaletteFromPicture = false;  // the GRF decoder took the picture's palette
  machine::ByteFile ImageFile;      // the file the loader holds open under Store.OpenFileName
  uint16_t TabOffsets[kMaxTabEntries] = {};
  machine::ByteFile TabFile;  // open only while the loader reads it
  // The directory in which the loader opens files and the catalogue searches.
  std::string BaseDirectory;
  // F17: true while the held file is a PCK whose TAB companion could not be read: the next load of
  // the same name reads the TAB again instead of decoding with offsets of another file.
  bool TabReadPending = false;
};

extern ImageStore Store;
extern DecodingState State;

// Shifts each of the 768 Palette bytes right by 2 bits (8-bit file values to 6-bit DAC values).
void ScalePaletteTo6Bit();

// Start state of the module: the whole store zero and every field of State at its starting value
// (no file held, BaseDirectory empty). A file still held is closed first.
void StartDecoding();

// The operations through which the other modules change the store and the objects beside it.

// BaseDirectory: set by the viewer from its command line.
void SetBaseDirectory(const std::string& directory);
// The starting values that the presentation's start gives the shared fields: no sprites, no file
// name held, BaseDirectory empty.
void ResetSharedFields();
// Releases the text of BaseDirectory (the end of the presentation subsystem).
void ReleaseBaseDirectory();
// Empties the sprite directory (SpriteCount 0); everything else stays.
void EmptySpriteDirectory();
// Stores `count` bytes into the Palette from byte `first` on (the palette readers and the DAC
// read-back); bytes past the Palette's 768 are not stored.
void StorePaletteBytes(uint32_t first, const uint8_t* bytes, uint32_t count);
// FirstRow of sprite 0: the first of its stored rows that is drawn (the viewer's scroll).
void SetFirstRow(uint16_t row);
// Whether the last picture brought its own palette; taking it clears it.
bool TakePaletteFromPicture();
// Closes the held ImageFile, if open, leaving no I/O result pending either way.
void CloseImageFile();
// Closes the held ImageFile and forgets its name, so that the next load of any name opens its
// file afresh from disk and reads a PCK's TAB again (the viewer's reload).
void ForgetImageFile();

}  // namespace decoding
