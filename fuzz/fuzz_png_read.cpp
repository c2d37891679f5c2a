// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes through the PNG reader: no crash or leak, and a picture it accepts is
// consistent (pixel bytes for its size and kind, palette and alpha counts in range).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "png/png_read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  png::ReadPicture picture;
  std::string reason;
  if (!png::ReadPng(data, size, &picture, &reason)) {
    if (reason.empty() || !picture.Pixels.empty()) std::abort();
    return 0;
  }
  const uint64_t n = uint64_t{picture.Width} * picture.Height;
  if (picture.Width == 0 || picture.Height == 0) std::abort();
  if (picture.Pixels.size() != n * (picture.Indexed ? 1 : 4)) std::abort();
  if (picture.PaletteCount > 256 || picture.AlphaCount > 256) std::abort();
  if (png::ToRgba(picture).size() != n * 4) std::abort();
  return 0;
}
