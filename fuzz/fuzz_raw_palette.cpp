// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a raw palette through LoadRawPalette: true exactly for 768 bytes, with the
// Palette then the bytes scaled to 6 bits; otherwise false with the Palette untouched.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "decoding/image_store.h"
#include "fuzz_files.h"
#include "machine/files.h"
#include "presentation/palette_files.h"

namespace {

const std::string& FixturePath() {
  static const std::string path = fuzz::ScratchDirectory() + "/PALETTE.PAL";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteWholeFile(FixturePath(), data, size);
  uint8_t before[768];
  for (int i = 0; i < 768; ++i) before[i] = static_cast<uint8_t>(i * 7);
  std::memcpy(decoding::Store.Palette, before, sizeof before);
  const bool loaded = presentation::LoadRawPalette(FixturePath());
  if (machine::TakeIoResult() != 0) std::abort();
  if (loaded != (size == 768)) std::abort();
  for (size_t i = 0; i < 768; ++i) {
    const uint8_t want = loaded ? static_cast<uint8_t>(data[i] >> 2) : before[i];
    if (decoding::Store.Palette[i] != want) std::abort();
  }
  return 0;
}
