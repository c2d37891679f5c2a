// SPDX-License-Identifier: GPL-3.0-or-later
// The image store and the objects beside it: their storage, the start state of the decoding module,
// the palette scaling and the named operations through which other modules change them.
#include "decoding/image_store.h"

#include <cstring>
#include <new>

namespace decoding {

ImageStore Store;
DecodingState State;

void ScalePaletteTo6Bit() {
  for (uint8_t& value : Store.Palette) value = static_cast<uint8_t>(value >> 2);
}

void StartDecoding() {
  for (machine::ByteFile* file : {&State.ImageFile, &State.TabFile}) {
    if (machine::IsOpen(*file)) machine::CloseQuietly(*file);
  }
  State = DecodingState{};
  // The store is rebuilt in place: a value-initialised ImageStore is all zero and its name empty,
  // without a temporary of the pool's size.
  Store.~ImageStore();
  new (&Store) ImageStore();
}

void SetBaseDirectory(const std::string& directory) {
  State.BaseDirectory = directory;
}

void ResetSharedFields() {
  Store.SpriteCount = 0;
  State.BaseDirectory.clear();
  Store.OpenFileName.clear();
}

void ReleaseBaseDirectory() {
  std::string().swap(State.BaseDirectory);
}

void EmptySpriteDirectory() {
  Store.SpriteCount = 0;
}

void StorePaletteBytes(uint32_t first, const uint8_t* bytes, uint32_t count) {
  if (first >= sizeof Store.Palette) return;
  if (count > sizeof Store.Palette - first) count = sizeof Store.Palette - first;
  std::memcpy(Store.Palette + first, bytes, count);
}

void SetFirstRow(uint16_t row) {
  Store.Sprites[0].FirstRow = row;
}

bool TakePaletteFromPicture() {
  const bool taken = State.PaletteFromPicture;
  State.PaletteFromPicture = false;
  return taken;
}

void CloseImageFile() {
  // F24: the pending result is taken before the close as well as after it: a result left pending
  // by a failed load would otherwise turn the close into nothing and leave the file open.
  machine::CloseQuietly(State.ImageFile);
}

void ForgetImageFile() {
  machine::CloseQuietly(State.ImageFile);
  Store.OpenFileName.clear();
  State.TabReadPending = false;
}

}  // namespace decoding
