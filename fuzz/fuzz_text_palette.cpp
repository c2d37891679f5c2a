// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a JASC-PAL text palette through LoadTextPalette: it must end, return true for
// a file that opens, leave nothing pending, and leave every Palette byte scaled (0 to 63).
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
  for (int i = 0; i < 768; ++i) decoding::Store.Palette[i] = static_cast<uint8_t>(i * 7);
  if (!presentation::LoadTextPalette(FixturePath())) std::abort();
  if (machine::TakeIoResult() != 0) std::abort();
  for (uint8_t b : decoding::Store.Palette) {
    if (b > 63) std::abort();
  }
  return 0;
}
