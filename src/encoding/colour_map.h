// SPDX-License-Identifier: GPL-3.0-or-later
// Mapping true colour onto a 256-colour palette: the nearest colour in OKLab or sRGB (ties to the
// lower index) among those that keep the pixel's hue, optional dithering (Floyd-Steinberg,
// ordered by the palette's own mixes, or a plain 8 x 8 Bayer threshold), locked indices that are
// never produced, and the index that stands for transparent pixels. Deterministic: the same
// pixels, palette and options always give the same indices.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace encoding {

enum class Match : uint8_t { kOklab, kRgb };
// kOrdered: each colour's plan of 64 palette colours that averages to it in linear light, one
// picked by the Bayer value of the pixel's place. kBayer: the Bayer threshold added to the sRGB
// components before the nearest-colour match, spread by the palette's mean spacing.
enum class Dither : uint8_t { kNone, kFloydSteinberg, kOrdered, kBayer };

struct MapOptions {
  Match Metric = Match::kOklab;
  Dither Diffusion = Dither::kNone;
  bool Locked[256] = {};  // indices never produced
  // The index for pixels with alpha below 128, or -1 when such a pixel is an error.
  int TransparentIndex = -1;
  // At most this many threads for the undithered mapping, which splits the pixels among them
  // (the indices do not depend on how); 0 for one for each processor, up to 16.
  int Threads = 1;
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

// Makes ready, on threads of their own, the helper threads that an undithered mapping of about
// `colours` distinct colours will take (none for few colours), so that a caller that knows a
// mapping is coming (a true-colour picture being read) need not wait for them then. The
// mapping makes what it lacks itself; this only saves it the time.
void PrepareHelpers(size_t colours);

// The OKLab distance x 100 between two 8-bit sRGB colours.
double OklabDistance100(const uint8_t a[3], const uint8_t b[3]);

// A palette made for the picture from its opaque pixels (alpha 128 and above; the colours under
// transparent pixels take no part): at most as many colours as there are unlocked indices,
// placed in the unlocked indices from 0 on, darkest first; every other entry black. A picture of
// no more colours than that gets exactly its colours. False, with a reason, when fewer than two
// indices are unlocked.
bool MakeOwnPalette(const uint8_t* rgba, uint32_t width, uint32_t height, const bool locked[256],
                    uint8_t palette_rgb8[768], std::string* reason);

}  // namespace encoding
