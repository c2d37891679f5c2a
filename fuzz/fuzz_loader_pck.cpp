// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a PCK file and its TAB companion, through LoadImage: a load of all, the same
// name again without a reset (file order), a reset and single selectors. Input: byte 0 and 1 give
// the TAB's length (little-endian, up to 1,100 so that too long TABs occur), then the TAB, then
// the PCK file.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/program_state.h"
#include "decoding/image_store.h"
#include "decoding/loader.h"
#include "fuzz_files.h"
#include "machine/files.h"

namespace {

void CheckSprites(uint16_t result) {
  const decoding::ImageStore& s = decoding::Store;
  if (s.SpriteCount > decoding::kMaxSprites) abort();
  if (result != decoding::kLoadFailed && result >= s.SpriteCount) abort();
  // Failed PCK sprites leave the directory, so every counted one was decoded in whole.
  for (uint16_t i = 0; i < s.SpriteCount; ++i) {
    const decoding::SpriteEntry& e = s.Sprites[i];
    if (e.Width != 31) abort();
    if (uint64_t{e.PixelOffset} + uint32_t{e.Width} * e.Height > decoding::kPixelPoolSize) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t tab_length = std::min<size_t>((data[0] | (data[1] << 8)) % 1101, size - 2);
  const std::string& dir = fuzz::ScratchDirectory();
  fuzz::WriteWholeFile(dir + "/F.TAB", data + 2, tab_length);
  fuzz::WriteWholeFile(dir + "/F.PCK", data + 2 + tab_length, size - 2 - tab_length);

  app::ResetProgramState();
  decoding::SetBaseDirectory(dir);
  CheckSprites(decoding::LoadImage("F.PCK", decoding::kAllSprites));
  CheckSprites(decoding::LoadImage("F.PCK", decoding::kAllSprites));
  decoding::Store.SpriteCount = 0;
  CheckSprites(decoding::LoadImage("F.PCK", decoding::kAllSprites));
  decoding::Store.SpriteCount = 0;
  for (uint16_t selector : {0, 1, 2, 511}) {
    const uint16_t r = decoding::LoadImage("F.PCK", selector);
    if (r != decoding::kLoadFailed && r >= decoding::Store.SpriteCount) abort();
  }
  decoding::CloseImageFile();
  return 0;
}
