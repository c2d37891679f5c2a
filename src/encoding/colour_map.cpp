// SPDX-License-Identifier: GPL-3.0-or-later
// Nearest-colour mapping with dithering. Colours are compared in the metric's own space (OKLab, or
// the 8-bit sRGB components), and the dithering works in that same space: Floyd-Steinberg carries
// each pixel's error (wanted minus chosen) to its neighbours in that space, serpentine (even rows
// left to right, odd rows right to left), the error a pixel takes in held to twice the palette's
// mean spacing; ordered dithering adds an 8 x 8 Bayer threshold to the
// sRGB components before the match, with a spread of the palette's mean distance between
// neighbouring colours divided by the square root of 3 (that distance along the grey axis), at
// least 4 levels.
#include "encoding/colour_map.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace encoding {

namespace {

using Vec = std::array<float, 3>;

constexpr uint8_t kOpaqueAlpha = 128;  // alpha below this is transparent

const float* LinearTable() {
  static float table[256];
  static bool made = false;
  if (!made) {
    for (int i = 0; i < 256; ++i) {
      const double c = i / 255.0;
      table[i] = static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    made = true;
  }
  return table;
}

// The cube root of v in [0, 1], from an estimate by the exponent bits and three Newton steps: as
// exact as cbrtf to a few units in the last place, without its cost. The same function serves the
// palette and the pixels, so equal colours stay equal.
float CubeRoot(float v) {
  if (!(v > 0.0f)) return 0.0f;
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  bits = bits / 3 + 709921077u;
  float y;
  std::memcpy(&y, &bits, sizeof y);
  for (int i = 0; i < 3; ++i) y = y - (y * y * y - v) / (3.0f * y * y);
  return y;
}

Vec LinearToOklab(float r, float g, float b) {
  const float l = CubeRoot(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
  const float m = CubeRoot(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
  const float s = CubeRoot(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
  return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
          1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
          0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

Vec Oklab(const uint8_t rgb[3]) {
  const float* lin = LinearTable();
  return LinearToOklab(lin[rgb[0]], lin[rgb[1]], lin[rgb[2]]);
}

// OKLab of 8-bit colours, remembered for the colours a picture repeats.
class LabCache {
 public:
  LabCache() : keys_(kSize, kEmpty), values_(kSize) {}
  const Vec& Get(const uint8_t rgb[3]) {
    const uint32_t key = uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
    const uint32_t slot = (key * 2654435761u) >> 18;
    if (keys_[slot] != key) keys_[slot] = key, values_[slot] = Oklab(rgb);
    return values_[slot];
  }

 private:
  static constexpr uint32_t kSize = 1 << 14;
  static constexpr uint32_t kEmpty = 0xFFFFFFFF;
  std::vector<uint32_t> keys_;
  std::vector<Vec> values_;
};

Vec InSpace(Match metric, const uint8_t rgb[3]) {
  if (metric == Match::kOklab) return Oklab(rgb);
  return {float(rgb[0]), float(rgb[1]), float(rgb[2])};
}

float Distance2(const Vec& a, const Vec& b) {
  const float d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
  return d0 * d0 + d1 * d1 + d2 * d2;
}

// The usable palette entries, for the nearest-colour search.
class Nearest {
 public:
  Nearest(const uint8_t palette[768], const bool locked[256], Match metric) {
    for (int i = 0; i < 256; ++i) {
      if (!locked[i]) entries_.push_back({InSpace(metric, palette + 3 * i), 0.0f, uint8_t(i)});
    }
    // Sorted by the projection onto the entries' principal axis (power iteration on their
    // covariance): a projection is never farther apart than the colours, so the search may stop
    // at the first entry whose projection alone is farther than the best match.
    Vec mean{};
    for (const Entry& e : entries_) {
      for (int c = 0; c < 3; ++c) mean[c] += e.c[c] / float(entries_.size());
    }
    float cov[3][3] = {};
    for (const Entry& e : entries_) {
      for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) cov[a][b] += (e.c[a] - mean[a]) * (e.c[b] - mean[b]);
      }
    }
    axis_ = {1.0f, 1.0f, 1.0f};
    for (int iteration = 0; iteration < 32; ++iteration) {
      Vec next{};
      for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) next[a] += cov[a][b] * axis_[b];
      }
      const float norm = std::sqrt(next[0] * next[0] + next[1] * next[1] + next[2] * next[2]);
      if (!(norm > 0)) break;
      for (int c = 0; c < 3; ++c) axis_[c] = next[c] / norm;
    }
    const float norm = std::sqrt(axis_[0] * axis_[0] + axis_[1] * axis_[1] + axis_[2] * axis_[2]);
    for (int c = 0; c < 3; ++c) axis_[c] /= norm;
    for (Entry& e : entries_) e.key = Project(e.c);
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return a.key < b.key; });
  }
  bool Empty() const { return entries_.empty(); }

  uint8_t Find(const Vec& q) const {
    const size_t n = entries_.size();
    const float qk = Project(q);
    size_t hi = std::lower_bound(entries_.begin(), entries_.end(), qk,
                                 [](const Entry& e, float v) { return e.key < v; }) -
                entries_.begin();
    size_t lo = hi;  // entries below lo and from hi on are still to look at
    float best = INFINITY;
    int best_index = 256;
    bool down = lo > 0, up = hi < n;
    // The bound is widened by a hair, so that rounding in the projections never cuts off an
    // entry at the same distance (ties go to the lower index).
    while (down || up) {
      if (up) {
        const Entry& e = entries_[hi];
        const float d0 = e.key - qk;
        if (d0 * d0 > best * 1.0001f + 1e-12f) {
          up = false;
        } else {
          Consider(e, q, &best, &best_index);
          up = ++hi < n;
        }
      }
      if (down) {
        const Entry& e = entries_[lo - 1];
        const float d0 = qk - e.key;
        if (d0 * d0 > best * 1.0001f + 1e-12f) {
          down = false;
        } else {
          Consider(e, q, &best, &best_index);
          down = --lo > 0;
        }
      }
    }
    return static_cast<uint8_t>(best_index);
  }

  // The mean distance from each usable entry to its nearest other one, in the metric's space.
  static float MeanSpacing(const uint8_t palette[768], const bool locked[256],
                           Match metric = Match::kRgb) {
    double sum = 0;
    int count = 0;
    for (int i = 0; i < 256; ++i) {
      if (locked[i]) continue;
      float best = INFINITY;
      for (int j = 0; j < 256; ++j) {
        if (j == i || locked[j]) continue;
        const Vec a = InSpace(metric, palette + 3 * i), b = InSpace(metric, palette + 3 * j);
        const float d = Distance2(a, b);
        if (d > 0) best = std::min(best, d);
      }
      if (best != INFINITY) sum += std::sqrt(best), ++count;
    }
    return count ? static_cast<float>(sum / count) : 32.0f;
  }

 private:
  struct Entry {
    Vec c;
    float key;  // the projection onto axis_
    uint8_t index;
  };
  float Project(const Vec& v) const { return v[0] * axis_[0] + v[1] * axis_[1] + v[2] * axis_[2]; }
  Vec axis_{};
  static void Consider(const Entry& e, const Vec& q, float* best, int* best_index) {
    const float d = Distance2(e.c, q);
    if (d < *best || (d == *best && e.index < *best_index)) *best = d, *best_index = e.index;
  }
  std::vector<Entry> entries_;
};

// The nearest-colour search through a grid over the metric space's range: 16 x 16 x 16 coarse
// cells, each split into 4 x 4 x 4 fine ones. A cell's candidates are made the first time a colour
// falls into it: every entry whose nearest point of the cell is no farther than the smallest
// farthest-corner distance of any entry, which holds every entry that is nearest (or tied) for
// some colour in the cell. A fine cell picks its candidates from those of its coarse cell. Colours
// outside the range go to the full search.
class GridNearest {
 public:
  GridNearest(const uint8_t palette[768], const bool locked[256], Match metric)
      : full_(palette, locked, metric), coarse_(kCoarse * kCoarse * kCoarse) {
    if (metric == Match::kOklab) {
      lo_ = {0.0f, -0.5f, -0.5f};
      hi_ = {1.0f, 0.5f, 0.5f};
    } else {
      lo_ = {0.0f, 0.0f, 0.0f};
      hi_ = {255.0f, 255.0f, 255.0f};
    }
    for (int c = 0; c < 3; ++c) step_[c] = (hi_[c] - lo_[c]) / kFine;
    for (int i = 0; i < 256; ++i) {
      if (!locked[i]) usable_.push_back({InSpace(metric, palette + 3 * i), uint8_t(i)});
    }
  }
  bool Empty() const { return usable_.empty(); }

  uint8_t Find(const Vec& q) {
    int f[3];
    for (int c = 0; c < 3; ++c) {
      if (!(q[c] >= lo_[c] && q[c] <= hi_[c])) return full_.Find(q);
      f[c] = std::min(kFine - 1, static_cast<int>((q[c] - lo_[c]) / step_[c]));
    }
    const int c3[3] = {f[0] / kSplit, f[1] / kSplit, f[2] / kSplit};
    Coarse& k = coarse_[(c3[0] * kCoarse + c3[1]) * kCoarse + c3[2]];
    if (!k.Cells.Made) {
      Make(c3, kSplit, usable_.data(), static_cast<uint32_t>(usable_.size()), &k.Cells);
      k.FineBlock = static_cast<uint32_t>(fine_.size());
      fine_.resize(fine_.size() + kSplit * kSplit * kSplit);
    }
    List& fine =
        fine_[k.FineBlock + ((f[0] % kSplit) * kSplit + f[1] % kSplit) * kSplit + f[2] % kSplit];
    if (!fine.Made) {
      Candidate from[256];
      std::copy(candidates_.begin() + k.Cells.First,
                candidates_.begin() + k.Cells.First + k.Cells.Count, from);
      Make(f, 1, from, k.Cells.Count, &fine);
    }
    if (fine.Count == 1) return candidates_[fine.First].index;
    float best = INFINITY;
    uint8_t best_index = 0;
    for (uint32_t j = fine.First; j < fine.First + fine.Count; ++j) {
      const Candidate& e = candidates_[j];  // in index order: the first of equal ones wins
      const float d = Distance2(e.c, q);
      if (d < best) best = d, best_index = e.index;
    }
    return best_index;
  }

 private:
  static constexpr int kCoarse = 16;
  static constexpr int kSplit = 2;
  static constexpr int kFine = kCoarse * kSplit;
  struct Candidate {
    Vec c;
    uint8_t index;
  };
  struct List {
    bool Made = false;
    uint32_t First = 0;
    uint32_t Count = 0;
  };
  struct Coarse {
    List Cells;
    uint32_t FineBlock = 0;
  };

  // The candidates among from[0, n) of the cell at fine coordinates cell * size.
  void Make(const int cell[3], int size, const Candidate* from, uint32_t n, List* out) {
    Vec lo, hi;
    for (int c = 0; c < 3; ++c) {
      const int first = cell[c] * size;
      lo[c] = lo_[c] + step_[c] * first;
      hi[c] = first + size >= kFine ? hi_[c] : lo_[c] + step_[c] * (first + size);
    }
    float bound = INFINITY;
    float near[256];
    for (uint32_t j = 0; j < n; ++j) {
      float dmin = 0, dmax = 0;
      for (int c = 0; c < 3; ++c) {
        const float v = from[j].c[c];
        const float outside = std::max(0.0f, std::max(lo[c] - v, v - hi[c]));
        dmin += outside * outside;
        const float far = std::max(std::abs(v - lo[c]), std::abs(v - hi[c]));
        dmax += far * far;
      }
      near[j] = dmin;
      bound = std::min(bound, dmax);
    }
    out->First = static_cast<uint32_t>(candidates_.size());
    for (uint32_t j = 0; j < n; ++j) {
      if (near[j] <= bound * 1.0001f + 1e-12f) candidates_.push_back(from[j]);
    }
    out->Count = static_cast<uint32_t>(candidates_.size()) - out->First;
    out->Made = true;
  }

  Nearest full_;
  std::vector<Coarse> coarse_;
  std::vector<List> fine_;
  std::vector<Candidate> usable_;  // in index order
  std::vector<Candidate> candidates_;
  Vec lo_{}, hi_{}, step_{};
};

constexpr uint8_t kBayer8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};

// A small cache of colour to index (and that colour's error) for the undithered match, where
// pictures repeat colours.
class ColourCache {
 public:
  struct Value {
    uint8_t Index;
    float Error;
  };
  ColourCache() : keys_(kSize, kEmpty), values_(kSize) {}
  bool Get(uint32_t key, Value* value) const {
    const uint32_t slot = Slot(key);
    if (keys_[slot] != key) return false;
    *value = values_[slot];
    return true;
  }
  void Put(uint32_t key, Value value) {
    const uint32_t slot = Slot(key);
    keys_[slot] = key, values_[slot] = value;
  }

 private:
  static constexpr uint32_t kSize = 1 << 14;
  static constexpr uint32_t kEmpty = 0xFFFFFFFF;
  static uint32_t Slot(uint32_t key) { return (key * 2654435761u) >> 18; }
  std::vector<uint32_t> keys_;
  std::vector<Value> values_;
};

}  // namespace

double OklabDistance100(const uint8_t a[3], const uint8_t b[3]) {
  return 100.0 * std::sqrt(double(Distance2(Oklab(a), Oklab(b))));
}

bool MapToPalette(const uint8_t* rgba, uint32_t width, uint32_t height,
                  const uint8_t palette_rgb8[768], const MapOptions& options,
                  std::vector<uint8_t>* indices, MapReport* report, std::string* reason) {
  const size_t n = size_t{width} * height;
  *report = MapReport();
  uint64_t transparent = 0;
  size_t first = 0;
  for (size_t i = 0; i < n; ++i) {
    if (rgba[4 * i + 3] < kOpaqueAlpha && transparent++ == 0) first = i;
  }
  if (transparent && options.TransparentIndex < 0) {
    if (reason) {
      *reason = "pixel (" + std::to_string(first % width) + ", " + std::to_string(first / width) +
                ") and " + std::to_string(transparent - 1) +
                " more are transparent (alpha below 128); this kind has no transparency: name an "
                "index for them with --background INDEX";
    }
    return false;
  }
  GridNearest nearest(palette_rgb8, options.Locked, options.Metric);
  if (nearest.Empty()) {
    if (reason) *reason = "every palette index is locked";
    return false;
  }
  indices->assign(n, 0);
  uint8_t* out = indices->data();
  const Match metric = options.Metric;
  LabCache lab;
  auto space = [&](const uint8_t* rgb) {
    return metric == Match::kOklab ? lab.Get(rgb) : InSpace(Match::kRgb, rgb);
  };
  // Each opaque pixel's colour error (OKLab distance), found while its colour is at hand.
  Vec palette_lab[256];
  for (int k = 0; k < 256; ++k) palette_lab[k] = Oklab(palette_rgb8 + 3 * k);
  std::vector<float> error(n, 0.0f);
  auto error_of = [&](const Vec& colour_lab, uint8_t v) {
    return std::sqrt(Distance2(colour_lab, palette_lab[v]));
  };

  if (options.Diffusion == Dither::kNone) {
    ColourCache cache;
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* p = rgba + 4 * i;
      if (p[3] < kOpaqueAlpha) continue;
      const uint32_t key = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
      ColourCache::Value found;
      if (!cache.Get(key, &found)) {
        const Vec q = InSpace(metric, p);
        found.Index = nearest.Find(q);
        found.Error = error_of(metric == Match::kOklab ? q : Oklab(p), found.Index);
        cache.Put(key, found);
      }
      out[i] = found.Index;
      error[i] = found.Error;
    }
  } else if (options.Diffusion == Dither::kOrdered) {
    // Per component: the mean spacing along the grey axis, at least 4 levels.
    const float spread =
        std::max(4.0f, Nearest::MeanSpacing(palette_rgb8, options.Locked) / std::sqrt(3.0f));
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const size_t i = size_t{y} * width + x;
        const uint8_t* p = rgba + 4 * i;
        if (p[3] < kOpaqueAlpha) continue;
        const float offset = ((kBayer8[y % 8][x % 8] + 0.5f) / 64.0f - 0.5f) * spread;
        uint8_t shifted[3];
        for (int c = 0; c < 3; ++c) {
          shifted[c] = static_cast<uint8_t>(std::clamp(std::lround(p[c] + offset), 0L, 255L));
        }
        out[i] = nearest.Find(space(shifted));
        error[i] = error_of(lab.Get(p), out[i]);
      }
    }
  } else {
    // Floyd-Steinberg: errors of this row and the next, with a pixel of margin on both sides.
    std::vector<Vec> here(width + 2, Vec{}), next(width + 2, Vec{});
    std::vector<Vec> palette(256);
    for (int k = 0; k < 256; ++k) palette[k] = InSpace(metric, palette_rgb8 + 3 * k);
    // The wanted colour stays within the space's range (OKLab: L 0 to 1, a and b -0.5 to 0.5).
    const bool in_lab = metric == Match::kOklab;
    const float lo[3] = {0.0f, in_lab ? -0.5f : 0.0f, in_lab ? -0.5f : 0.0f};
    const float hi[3] = {in_lab ? 1.0f : 255.0f, in_lab ? 0.5f : 255.0f, in_lab ? 0.5f : 255.0f};
    const float carry_limit = 2.0f * Nearest::MeanSpacing(palette_rgb8, options.Locked, metric);
    for (uint32_t y = 0; y < height; ++y) {
      const bool forward = y % 2 == 0;
      std::fill(next.begin(), next.end(), Vec{});
      for (uint32_t step = 0; step < width; ++step) {
        const uint32_t x = forward ? step : width - 1 - step;
        const size_t i = size_t{y} * width + x;
        const uint8_t* p = rgba + 4 * i;
        if (p[3] < kOpaqueAlpha) continue;  // transparent pixels neither take nor pass error
        Vec want = space(p);
        // The error carried in is held to twice the palette's spacing: more than that cannot be
        // paid back nearby, and would smear across flat areas.
        Vec carried = here[x + 1];
        const float length = std::sqrt(Distance2(carried, Vec{}));
        if (length > carry_limit) {
          for (float& c : carried) c *= carry_limit / length;
        }
        for (int c = 0; c < 3; ++c) want[c] = std::clamp(want[c] + carried[c], lo[c], hi[c]);
        const uint8_t v = nearest.Find(want);
        out[i] = v;
        error[i] = error_of(in_lab ? space(p) : lab.Get(p), v);
        const int ahead = forward ? 1 : -1;
        for (int c = 0; c < 3; ++c) {
          const float e = want[c] - palette[v][c];
          here[x + 1 + ahead][c] += e * (7.0f / 16);
          next[x + 1 - ahead][c] += e * (3.0f / 16);
          next[x + 1][c] += e * (5.0f / 16);
          next[x + 1 + ahead][c] += e * (1.0f / 16);
        }
      }
      std::swap(here, next);
    }
  }

  // The report, and the transparent pixels.
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = rgba + 4 * i;
    if (p[3] < kOpaqueAlpha) {
      out[i] = static_cast<uint8_t>(options.TransparentIndex);
      ++report->Transparent;
      continue;
    }
    const uint8_t* chosen = palette_rgb8 + 3 * out[i];
    ++report->Pixels;
    if (chosen[0] == p[0] && chosen[1] == p[1] && chosen[2] == p[2]) continue;
    ++report->Changed;
    const double e = 100.0 * double(error[i]);
    sum += e;
    report->LargestError = std::max(report->LargestError, e);
  }
  report->MeanError = report->Pixels ? sum / double(report->Pixels) : 0.0;
  return true;
}

}  // namespace encoding
