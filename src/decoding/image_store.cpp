// SPDX-License-Identifier: GPL-3.0-or-later
// The image store and the objects beside it: their storage, the start state of the decoding module
// and the palette scaling.
#include "decoding/image_store.h"

#include <cstring>

namespace decoding {

ImageStore Store;
bool PaletteFromPicture = false;
machine::ByteFile ImageFile;
uint16_t TabOffsets[kMaxTabEntries];
machine::ByteFile TabFile;
std::string BaseDirectory;
bool TabReadPending = false;

void ScalePaletteTo6Bit() {
  for (uint8_t& value : Store.Palette) value = static_cast<uint8_t>(value >> 2);
}

void StartDecoding() {
  for (machine::ByteFile* file : {&ImageFile, &TabFile}) {
    if (machine::IsOpen(*file)) {
      machine::TakeIoResult();
      machine::Close(*file);
      machine::TakeIoResult();  // a failing close leaves nothing behind
    }
    *file = machine::ByteFile();
  }
  std::memset(Store.Palette, 0, sizeof(Store.Palette));
  std::memset(Store.Sprites, 0, sizeof(Store.Sprites));
  Store.FileKind = kKindNone;
  Store.OpenFileName.clear();
  Store.SpriteCount = 0;
  Store.TabEntryCount = 0;
  std::memset(Store.PixelPool, 0, sizeof(Store.PixelPool));
  PaletteFromPicture = false;
  std::memset(TabOffsets, 0, sizeof(TabOffsets));
  BaseDirectory.clear();
  TabReadPending = false;
}

}  // namespace decoding
