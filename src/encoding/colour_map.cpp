// SPDX-License-Identifier: GPL-3.0-or-later
// Nearest-colour mapping with dithering. Colours are compared in the metric's own space (OKLab, or
// the 8-bit sRGB components), and the dithering works in that same space: Floyd-Steinberg carries
// each pixel's error (wanted minus chosen) to its neighbours in that space, serpentine (even rows
// left to right, odd rows right to left); ordered dithering adds an 8 x 8 Bayer threshold to the
// sRGB components before the match, with a spread of the palette's mean distance between
// neighbouring colours divided by the square root of 3 (that distance along the grey axis), at
// least 4 levels. The search sorts the usable entries by their first
// coordinate and stops once that coordinate alone is farther than the best match.
#include "encoding/colour_map.h"

#include <algorithm>
#include <array>
#include <cmath>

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

Vec LinearToOklab(double r, double g, double b) {
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return {static_cast<float>(0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s),
          static_cast<float>(1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s),
          static_cast<float>(0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s)};
}

Vec Oklab(const uint8_t rgb[3]) {
  const float* lin = LinearTable();
  return LinearToOklab(lin[rgb[0]], lin[rgb[1]], lin[rgb[2]]);
}

Vec InSpace(Match metric, const uint8_t rgb[3]) {
  if (metric == Match::kOklab) return Oklab(rgb);
  return {float(rgb[0]), float(rgb[1]), float(rgb[2])};
}

float Distance2(const Vec& a, const Vec& b) {
  const float d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
  return d0 * d0 + d1 * d1 + d2 * d2;
}

// The usable palette entries sorted by their first coordinate.
class Nearest {
 public:
  Nearest(const uint8_t palette[768], const bool locked[256], Match metric) {
    for (int i = 0; i < 256; ++i) {
      if (!locked[i]) entries_.push_back({InSpace(metric, palette + 3 * i), uint8_t(i)});
    }
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return a.c[0] < b.c[0]; });
  }
  bool Empty() const { return entries_.empty(); }

  uint8_t Find(const Vec& q) const {
    const size_t n = entries_.size();
    size_t hi = std::lower_bound(entries_.begin(), entries_.end(), q[0],
                                 [](const Entry& e, float v) { return e.c[0] < v; }) -
                entries_.begin();
    size_t lo = hi;  // entries below lo and from hi on are still to look at
    float best = INFINITY;
    int best_index = 256;
    bool down = lo > 0, up = hi < n;
    while (down || up) {
      if (up) {
        const Entry& e = entries_[hi];
        const float d0 = e.c[0] - q[0];
        if (d0 * d0 > best) {
          up = false;
        } else {
          Consider(e, q, &best, &best_index);
          up = ++hi < n;
        }
      }
      if (down) {
        const Entry& e = entries_[lo - 1];
        const float d0 = q[0] - e.c[0];
        if (d0 * d0 > best) {
          down = false;
        } else {
          Consider(e, q, &best, &best_index);
          down = --lo > 0;
        }
      }
    }
    return static_cast<uint8_t>(best_index);
  }

  // The mean distance from each usable entry to its nearest other one, in the sRGB components.
  static float MeanSpacing(const uint8_t palette[768], const bool locked[256]) {
    double sum = 0;
    int count = 0;
    for (int i = 0; i < 256; ++i) {
      if (locked[i]) continue;
      float best = INFINITY;
      for (int j = 0; j < 256; ++j) {
        if (j == i || locked[j]) continue;
        const Vec a = InSpace(Match::kRgb, palette + 3 * i),
                  b = InSpace(Match::kRgb, palette + 3 * j);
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
    uint8_t index;
  };
  static void Consider(const Entry& e, const Vec& q, float* best, int* best_index) {
    const float d = Distance2(e.c, q);
    if (d < *best || (d == *best && e.index < *best_index)) *best = d, *best_index = e.index;
  }
  std::vector<Entry> entries_;
};

constexpr uint8_t kBayer8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};

// A small cache of colour to index for the undithered match, where pictures repeat colours.
class ColourCache {
 public:
  ColourCache() : keys_(kSize, kEmpty), values_(kSize) {}
  bool Get(uint32_t key, uint8_t* value) const {
    const uint32_t slot = Slot(key);
    if (keys_[slot] != key) return false;
    *value = values_[slot];
    return true;
  }
  void Put(uint32_t key, uint8_t value) {
    const uint32_t slot = Slot(key);
    keys_[slot] = key, values_[slot] = value;
  }

 private:
  static constexpr uint32_t kSize = 1 << 14;
  static constexpr uint32_t kEmpty = 0xFFFFFFFF;
  static uint32_t Slot(uint32_t key) { return (key * 2654435761u) >> 18; }
  std::vector<uint32_t> keys_;
  std::vector<uint8_t> values_;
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
  const Nearest nearest(palette_rgb8, options.Locked, options.Metric);
  if (nearest.Empty()) {
    if (reason) *reason = "every palette index is locked";
    return false;
  }
  indices->assign(n, 0);
  uint8_t* out = indices->data();
  const Match metric = options.Metric;

  if (options.Diffusion == Dither::kNone) {
    ColourCache cache;
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* p = rgba + 4 * i;
      if (p[3] < kOpaqueAlpha) continue;
      const uint32_t key = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
      uint8_t v;
      if (!cache.Get(key, &v)) {
        v = nearest.Find(InSpace(metric, p));
        cache.Put(key, v);
      }
      out[i] = v;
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
        out[i] = nearest.Find(InSpace(metric, shifted));
      }
    }
  } else {
    // Floyd-Steinberg: errors of this row and the next, with a pixel of margin on both sides.
    std::vector<Vec> here(width + 2, Vec{}), next(width + 2, Vec{});
    std::vector<Vec> palette(256);
    for (int k = 0; k < 256; ++k) palette[k] = InSpace(metric, palette_rgb8 + 3 * k);
    // The wanted colour stays within the space's range (OKLab: L 0 to 1, a and b -0.5 to 0.5).
    const bool lab = metric == Match::kOklab;
    const float lo[3] = {0.0f, lab ? -0.5f : 0.0f, lab ? -0.5f : 0.0f};
    const float hi[3] = {lab ? 1.0f : 255.0f, lab ? 0.5f : 255.0f, lab ? 0.5f : 255.0f};
    for (uint32_t y = 0; y < height; ++y) {
      const bool forward = y % 2 == 0;
      std::fill(next.begin(), next.end(), Vec{});
      for (uint32_t step = 0; step < width; ++step) {
        const uint32_t x = forward ? step : width - 1 - step;
        const size_t i = size_t{y} * width + x;
        const uint8_t* p = rgba + 4 * i;
        if (p[3] < kOpaqueAlpha) continue;  // transparent pixels neither take nor pass error
        Vec want = InSpace(metric, p);
        for (int c = 0; c < 3; ++c) want[c] = std::clamp(want[c] + here[x + 1][c], lo[c], hi[c]);
        const uint8_t v = nearest.Find(want);
        out[i] = v;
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
    const double e = OklabDistance100(p, chosen);
    sum += e;
    report->LargestError = std::max(report->LargestError, e);
  }
  report->MeanError = report->Pixels ? sum / double(report->Pixels) : 0.0;
  return true;
}

}  // namespace encoding
