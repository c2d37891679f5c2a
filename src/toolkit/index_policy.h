// SPDX-License-Identifier: GPL-3.0-or-later
// How a picture becomes the game's palette indices. An indexed picture keeps each index whose
// colour in the picture's palette is the target palette's colour at that index; the pixels of
// every other index it uses are mapped by colour: to the index of that very colour (the picture's
// own index among equal entries, else the lowest), else to the nearest colour. True colour is
// mapped onto the palette. Pixels that the picture makes transparent get the kind's transparent
// index. The figures say what changed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/picture_read.h"

namespace toolkit {

enum class Metric : uint8_t { kOklab, kRgb };
enum class Dither : uint8_t { kNone, kFloydSteinberg, kOrdered, kBayer };

struct IndexPolicy {
  bool Exact = false;  // --exact: every index as stored; true colour only where it is exactly a
                       // palette colour
  bool Pck = false;    // the kind cannot store 254
  bool Spk = false;    // the kind's 255 is its transparency (SPK and PCK)
  Metric Match = Metric::kOklab;
  Dither Diffusion = Dither::kNone;
  bool Locked[256] = {};  // indices that mapping never produces (the kind's own among them)
  // The index of transparent pixels (alpha below 128), or -1 when such a pixel is an error.
  int TransparentIndex = -1;
  int Threads = 1;  // for the undithered mapping: encoding::MapOptions::Threads
};

// What the pictures of a run gave, summed over them.
struct IndexReport {
  bool Mapped = false;       // some pixel was mapped by colour
  uint64_t Pixels = 0;       // opaque pixels of the pictures that were not taken exactly
  uint64_t Changed = 0;      // of them, those whose index or colour changed
  uint64_t Recoloured = 0;   // of those, the ones whose colour changed
  uint64_t Transparent = 0;  // pixels given the transparent index
  double ErrorSum = 0;       // OKLab distance x 100, summed over the opaque pixels
  double LargestError = 0;
  bool Used[256] = {};       // the indices that indexed pictures use
  bool Differing[256] = {};  // of them, those not kept: another colour than the target's, or
                             // an index the kind cannot hold
  double MeanError() const { return Pixels ? ErrorSum / double(Pixels) : 0.0; }
  int UsedCount() const;
  int DifferingCount() const;
};

// The picture's indices under `policy`, onto `palette` (256 entries of 8-bit red, green, blue;
// may be null only for an indexed picture under --exact, which is then compared with nothing).
// Adds to *report. False with the reason (without the picture's name) when a pixel cannot be
// given an index.
bool ToIndices(const Picture& picture, const uint8_t* palette, const IndexPolicy& policy,
               std::vector<uint8_t>* indices, IndexReport* report, std::string* reason);

// "pixel (X, Y) and N more": the first of `count` pixels of a picture `width` wide that a rule
// refuses, for its message.
std::string FirstPixels(uint32_t width, size_t first, size_t count);

}  // namespace toolkit
