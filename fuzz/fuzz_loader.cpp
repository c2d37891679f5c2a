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

// The sprites that loads reported since the last reset, as they were reported.
bool reported[decoding::kMaxSprites];
decoding::SpriteEntry as_reported[decoding::kMaxSprites];

void ForgetReported() {
  for (bool& r : reported) r = false;
}

// Checks every directory entry after a load: the entries follow one another in the pool without
// gaps (each offset the one before plus its size, in 32 bits, from 0 after a reset), and every
// sprite a load reported lies inside the pool and has not changed since.
void CheckStore(uint16_t result) {
  const decoding::ImageStore& s = decoding::Store;
  if (s.SpriteCount > decoding::kMaxSprites) abort();
  if (result != decoding::kLoadFailed) {
    if (result >= s.SpriteCount) abort();
    reported[result] = true;
    as_reported[result] = s.Sprites[result];
  }
  uint32_t next = 0;
  for (uint16_t i = 0; i < s.SpriteCount; ++i) {
    const decoding::SpriteEntry& e = s.Sprites[i];
    if (e.PixelOffset != next) abort();
    next = static_cast<uint32_t>(e.PixelOffset + uint32_t{e.Width} * e.Height);
    if (!reported[i]) continue;
    if (uint64_t{e.PixelOffset} + uint32_t{e.Width} * e.Height > decoding::kPixelPoolSize) abort();
    const decoding::SpriteEntry& was = as_reported[i];
    if (e.Width != was.Width || e.Height != was.Height || e.PixelOffset != was.PixelOffset ||
        e.TopOffset != was.TopOffset || e.FirstRow != was.FirstRow) {
      abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string& dir = Directory();
  const char* name = kNames[data[0] % (sizeof(kNames) / sizeof(kNames[0]))];
  fuzz::WriteWholeFile(dir + "/" + name, data + 1, size - 1);

  app::ResetProgramState();
  ForgetReported();
  decoding::SetBaseDirectory(dir);
  CheckStore(decoding::LoadImage(name, decoding::kAllSprites));
  CheckStore(decoding::LoadImage(name, decoding::kAllSprites));           // held: goes on, no reset
  CheckStore(decoding::LoadImage("MISSING.OBR", decoding::kAllSprites));  // reopens the held
  decoding::Store.SpriteCount = 0;
  ForgetReported();
  for (uint16_t selector : {0, 1, 3, 31, 600}) CheckStore(decoding::LoadImage(name, selector));
  decoding::CloseImageFile();
  return 0;
}
