// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a graphics file of one of the kinds, through LoadImage: a load of all, the
// same name again without a reset, a reset and single selectors, and a failed open that falls back
// to the held file. Input: byte 0 picks the name (and so the kind), the rest is the file.
#include <stdlib.h>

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

const char* const kNames[] = {"F.SPK",     "F.SCR",        "F.GRF",       "F.DAT",     "F.OBR",
                              "ICONS.DAT", "INTERWIN.DAT", "DETBLOB.DAT", "TAC01.SCR", "F.PCK"};

// The scratch directory, with a TAB for F.PCK whose offsets lie in and past a small file.
const std::string& Directory() {
  static const std::string dir = [] {
    const std::string made = fuzz::ScratchDirectory();
    const uint8_t offsets[] = {0, 0, 3, 0, 16, 0, 0xFF, 0xFF};
    fuzz::WriteWholeFile(made + "/F.TAB", offsets, sizeof(offsets));
    return made;
  }();
  return dir;
}

// Every sprite that a load reported lies inside the pool.
void CheckSprite(uint16_t result) {
  const decoding::ImageStore& s = decoding::Store;
  if (s.SpriteCount > decoding::kMaxSprites) abort();
  if (result == decoding::kLoadFailed) return;
  if (result >= s.SpriteCount) abort();
  const decoding::SpriteEntry& e = s.Sprites[result];
  if (uint64_t{e.PixelOffset} + uint32_t{e.Width} * e.Height > decoding::kPixelPoolSize) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string& dir = Directory();
  const char* name = kNames[data[0] % (sizeof(kNames) / sizeof(kNames[0]))];
  fuzz::WriteWholeFile(dir + "/" + name, data + 1, size - 1);

  app::ResetProgramState();
  decoding::SetBaseDirectory(dir);
  CheckSprite(decoding::LoadImage(name, decoding::kAllSprites));
  CheckSprite(decoding::LoadImage(name, decoding::kAllSprites));  // held: goes on, no reset
  CheckSprite(decoding::LoadImage("MISSING.OBR", decoding::kAllSprites));  // reopens the held
  decoding::Store.SpriteCount = 0;
  for (uint16_t selector : {0, 1, 3, 31, 600}) CheckSprite(decoding::LoadImage(name, selector));
  decoding::CloseImageFile();
  return 0;
}
