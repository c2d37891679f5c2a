// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes through the toolkit's palette reader: no crash, a reason for every refusal, and
// an accepted palette keeps its promises (1 to 256 colours, black after them) and comes back the
// same through every format the toolkit writes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "toolkit/palette_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using toolkit::PaletteFormat;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  toolkit::PaletteRead read;
  std::string reason;
  if (!toolkit::ParsePalette(bytes, &read, &reason)) {
    if (reason.empty()) std::abort();
    return 0;
  }
  if (read.Colours < 1 || read.Colours > 256) std::abort();
  for (size_t i = 3 * size_t{read.Colours}; i < 768; ++i) {
    if (read.Rgb8[i] != 0) std::abort();
  }
  if (read.TransparentIndex < -1 || read.TransparentIndex > 255) std::abort();
  for (PaletteFormat format :
       {PaletteFormat::kJasc, PaletteFormat::kGimp, PaletteFormat::kAct, PaletteFormat::kPng}) {
    std::string written;
    if (!toolkit::WritePalette(format, read.Rgb8, read.TransparentIndex, "fuzz", &written,
                               &reason)) {
      std::abort();
    }
    toolkit::PaletteRead again;
    if (!toolkit::ParsePalette(written, &again, &reason)) std::abort();
    if (std::memcmp(again.Rgb8, read.Rgb8, 768) != 0) std::abort();
  }
  return 0;
}
