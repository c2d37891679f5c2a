// SPDX-License-Identifier: GPL-3.0-or-later
// Mapping true colour onto a 256-colour palette: nearest colour in OKLab or sRGB (ties to the lower
// index), optional Floyd-Steinberg (serpentine) or 8 x 8 ordered dithering, locked indices that
// are never produced, and the index that stands for transparent pixels. Deterministic: the same
// pixels, palette and options always give the same indices.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace encoding {

enum class Match : uint8_t { kOklab, kRgb };
enum class Dither : uint8_t { kNone, kFloydSteinberg, kOrdered };

struct MapOptions {
  Match Metric = Match::kOklab;
  Dither Diffusion = Dither::kNone;
  bool Locked[256] = {};  // indices never produced
  // The index for pixels with alpha below 128, or -1 when such a pixel is an error.
  int TransparentIndex = -1;
};

struct MapReport {
  uint64_t Pixels = 0;       // opaque pixels mapped
  uint64_t Changed = 0;      // of them, those whose colour is not exactly their palette colour
  double MeanError = 0;      // OKLab distance x 100, over the opaque pixels
  double LargestError = 0;   // OKLab distance x 100
  uint64_t Transparent = 0;  // pixels with alpha below 128
};

// Maps width x height RGBA pixels (rows top first) onto palette_rgb8 (256 entries of 8-bit red,
// green, blue) into `indices`. False, with a reason naming the first such pixel and how many there
// are, when a pixel is transparent and no TransparentIndex is given, or when every index is locked.
bool MapToPalette(const uint8_t* rgba, uint32_t width, uint32_t height,
                  const uint8_t palette_rgb8[768], const MapOptions& options,
                  std::vector<uint8_t>* indices, MapReport* report, std::string* reason);

// The OKLab distance x 100 between two 8-bit sRGB colours.
double OklabDistance100(const uint8_t a[3], const uint8_t b[3]);

// A palette made for the picture with libimagequant: at most as many colours as there are
// unlocked indices, placed in the unlocked indices from 0 on; every other entry black. Alpha is
// ignored. False, with a reason, when libimagequant fails.
bool MakeOwnPalette(const uint8_t* rgba, uint32_t width, uint32_t height, const bool locked[256],
                    uint8_t palette_rgb8[768], std::string* reason);

}  // namespace encoding
