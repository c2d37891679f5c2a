// SPDX-License-Identifier: GPL-3.0-or-later
// Colour mapping: the nearest colour by either metric (checked against a search of every entry),
// ties to the lower index, locked and transparent indices, dithering that keeps the mean colour,
// the report, and the picture's own palette.
#include "encoding/colour_map.h"

#include "encoding/cielab.h"
#include "encoding/oklab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <random>
#include <set>
#include <thread>

namespace {

using encoding::Dither;
using encoding::MapOptions;
using encoding::MapReport;
using encoding::Match;
using Bytes = std::vector<uint8_t>;

Bytes RandomPalette(std::mt19937& rng) {
  Bytes p(768);
  for (uint8_t& b : p) b = static_cast<uint8_t>(rng());
  return p;
}

Bytes Rgba(const std::vector<std::array<uint8_t, 3>>& colours, uint8_t alpha = 255) {
  Bytes out;
  for (const auto& c : colours) out.insert(out.end(), {c[0], c[1], c[2], alpha});
  return out;
}

Bytes Map(const Bytes& rgba, uint32_t w, uint32_t h, const Bytes& palette, const MapOptions& o,
          MapReport* report = nullptr) {
  Bytes out;
  MapReport r;
  std::string reason;
  EXPECT_TRUE(encoding::MapToPalette(rgba.data(), w, h, palette.data(), o, &out, &r, &reason))
      << reason;
  if (report) *report = r;
  return out;
}


// An independent model of the colour science, in double precision from the published
// definitions: the sRGB transfer and OKLab.
double Linear(int v) {
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

std::array<double, 3> OklabModel(const uint8_t rgb[3]) {
  const double r = Linear(rgb[0]), g = Linear(rgb[1]), b = Linear(rgb[2]);
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

// The hue rule of the mapping, in the model: may a pixel of OKLab `own` become `entry`? A colour
// of chroma up to 0.035 always; another only when its hue is within 60 degrees of the pixel's,
// and never for a pixel of no hue (chroma below 0.002). `margin` is how far the case is from
// the rule's edges, so that a test can leave out the cases that rounding may decide.
bool KeepsHue(const std::array<double, 3>& own, const std::array<double, 3>& entry,
              double* margin) {
  const double ce = std::hypot(entry[1], entry[2]), c0 = std::hypot(own[1], own[2]);
  *margin = std::min(std::abs(ce - 0.035), std::abs(c0 - 0.002));
  if (ce <= 0.035) return true;
  if (c0 < 0.002) return false;
  const double cosine = (entry[1] * own[1] + entry[2] * own[2]) / (ce * c0);
  *margin = std::min(*margin, std::abs(cosine - 0.5));
  return cosine >= 0.5;
}

// CIELAB (D65) and CIEDE2000 from their published definitions, with lightness differences
// counted 1 / kl times.
std::array<double, 3> CieLabModel(const uint8_t rgb[3]) {
  const double r = Linear(rgb[0]), g = Linear(rgb[1]), b = Linear(rgb[2]);
  const double xyz[3] = {(0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047,
                         0.2126729 * r + 0.7151522 * g + 0.0721750 * b,
                         (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883};
  double f[3];
  for (int c = 0; c < 3; ++c) {
    f[c] = xyz[c] > 216.0 / 24389 ? std::cbrt(xyz[c]) : (24389.0 / 27 * xyz[c] + 16) / 116;
  }
  return {116 * f[1] - 16, 500 * (f[0] - f[1]), 200 * (f[1] - f[2])};
}

double Ciede2000Model(const std::array<double, 3>& x, const std::array<double, 3>& y, double kl) {
  const double pi = std::acos(-1.0), deg = pi / 180;
  const double cbar = (std::hypot(x[1], x[2]) + std::hypot(y[1], y[2])) / 2;
  const double g = 0.5 * (1 - std::sqrt(std::pow(cbar, 7) / (std::pow(cbar, 7) + std::pow(25, 7))));
  const double ax = (1 + g) * x[1], ay = (1 + g) * y[1];
  const double cx = std::hypot(ax, x[2]), cy = std::hypot(ay, y[2]);
  const double hx = std::fmod(std::atan2(x[2], ax) + 2 * pi, 2 * pi);
  const double hy = std::fmod(std::atan2(y[2], ay) + 2 * pi, 2 * pi);
  double dh = cx * cy == 0 ? 0 : hy - hx;
  if (dh > pi) dh -= 2 * pi;
  if (dh < -pi) dh += 2 * pi;
  const double dH = 2 * std::sqrt(cx * cy) * std::sin(dh / 2);
  const double lbar = (x[0] + y[0]) / 2, cpbar = (cx + cy) / 2;
  double hbar = hx + hy;
  if (cx * cy != 0) hbar = (std::abs(hx - hy) <= pi ? hbar : hbar < 2 * pi ? hbar + 2 * pi : hbar - 2 * pi) / 2;
  const double t = 1 - 0.17 * std::cos(hbar - 30 * deg) + 0.24 * std::cos(2 * hbar) +
                   0.32 * std::cos(3 * hbar + 6 * deg) - 0.20 * std::cos(4 * hbar - 63 * deg);
  const double theta = 30 * std::exp(-std::pow((hbar / deg - 275) / 25, 2)) * deg;
  const double rc = 2 * std::sqrt(std::pow(cpbar, 7) / (std::pow(cpbar, 7) + std::pow(25, 7)));
  const double sl = 1 + 0.015 * std::pow(lbar - 50, 2) / std::sqrt(20 + std::pow(lbar - 50, 2));
  const double sc = 1 + 0.045 * cpbar, sh = 1 + 0.015 * cpbar * t;
  const double tl = (y[0] - x[0]) / (kl * sl), tc = (cy - cx) / sc, th = dH / sh;
  return std::sqrt(tl * tl + tc * tc + th * th - std::sin(2 * theta) * rc * tc * th);
}

// A hue flip as the benchmark counts it: the result has an OKLab chroma above 0.04 and a hue
// more than 90 degrees from the original's.
bool Flips(const uint8_t original[3], const uint8_t result[3]) {
  const auto o = OklabModel(original), r = OklabModel(result);
  return std::hypot(r[1], r[2]) > 0.04 && r[1] * o[1] + r[2] * o[2] < 0;
}

// The OKLab conversion against published values, not against itself: the distances between
// black, white and the sRGB primaries from their published OKLab coordinates (white 1, 0, 0; red
// 0.62796, 0.22486, 0.12585; green 0.86644, -0.23389, 0.17950; blue 0.45201, -0.03246, -0.31153),
// and the sRGB transfer through greys, whose OKLab lightness is the cube root of their linear
// value (8-bit 10 lies on the linear segment: 0.0030353; 64: 0.0512695; 128: 0.2158605; 200:
// 0.5775804). Tolerance 1e-3 in OKLab units.
TEST(ColourMap, OklabDistancesMatchPublishedValues) {
  struct Case {
    std::array<uint8_t, 3> a, b;
    double distance100;
  };
  const Case cases[] = {
      {{0, 0, 0}, {255, 255, 255}, 100.0},     {{255, 255, 255}, {255, 0, 0}, 45.2564},
      {{255, 255, 255}, {0, 255, 0}, 32.3671}, {{255, 255, 255}, {0, 0, 255}, 63.1187},
      {{255, 0, 0}, {0, 255, 0}, 51.9810},     {{255, 0, 0}, {0, 0, 255}, 53.7097},
      {{0, 255, 0}, {0, 0, 255}, 67.3377},     {{0, 0, 0}, {255, 0, 0}, 67.8774},
      {{0, 0, 0}, {0, 255, 0}, 91.5228},       {{0, 0, 0}, {0, 0, 255}, 54.9925},
      {{0, 0, 0}, {10, 10, 10}, 14.4788},      {{0, 0, 0}, {64, 64, 64}, 37.1495},
      {{0, 0, 0}, {128, 128, 128}, 59.9871},   {{0, 0, 0}, {200, 200, 200}, 83.2794},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(encoding::OklabDistance100(c.a.data(), c.b.data()), c.distance100, 0.1)
        << int{c.a[0]} << "," << int{c.a[1]} << "," << int{c.a[2]} << " to " << int{c.b[0]} << ","
        << int{c.b[1]} << "," << int{c.b[2]};
  }
}

TEST(ColourMap, NearestByEitherMetricAsAFullSearchFindsIt) {
  // Rounds 0-19: random palettes and colours. From 20 on, palettes and colours drawn from a few
  // levels per component, so that palettes hold many equal entries, colours lie exactly on
  // entries and half-way between them (ties), and cells of the search hold many equal distances.
  constexpr int kPixels = 2000;
  std::mt19937 rng(6);
  for (int round = 0; round < 40; ++round) {
    const int levels = round < 20 ? 256 : 2 + round % 4;
    auto component = [&] {
      return levels == 256 ? uint8_t(rng()) : uint8_t(255 * int(rng() % levels) / (levels - 1));
    };
    auto colour_component = [&] {
      // The levels, or half-way between two neighbouring ones.
      if (levels == 256 || rng() % 2) return component();
      const int k = int(rng() % (levels - 1));
      return uint8_t((255 * k / (levels - 1) + 255 * (k + 1) / (levels - 1)) / 2);
    };
    Bytes palette = RandomPalette(rng);
    if (levels != 256) {
      for (uint8_t& b : palette) b = component();
    }
    MapOptions o;
    for (int i = 0; i < 256; ++i) o.Locked[i] = rng() % 4 == 0;
    if (round % 5 == 4) {
      for (int i = 0; i < 256; ++i) o.Locked[i] = i != 200;  // one usable entry
    }
    Bytes rgba(4 * kPixels);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = i % 4 == 3 ? 255 : colour_component();
    std::vector<std::array<double, 3>> palette_lab;
    for (int k = 0; k < 256; ++k) palette_lab.push_back(OklabModel(&palette[3 * k]));
    for (Match m : {Match::kRgb, Match::kOklab}) {
      o.Metric = m;
      const Bytes got = Map(rgba, kPixels, 1, palette, o);
      for (int i = 0; i < kPixels; ++i) {
        const uint8_t* p = &rgba[4 * i];
        ASSERT_FALSE(o.Locked[got[i]]);
        // The nearest entry that keeps the pixel's hue, or the nearest of all when none does.
        const auto own = OklabModel(p);
        double best = 1e30, best_kept = 1e30, margin = 1;
        int best_index = -1, best_kept_index = -1;
        for (int k = 0; k < 256; ++k) {
          if (o.Locked[k]) continue;
          const uint8_t* c = &palette[3 * k];
          const double d = m == Match::kRgb ? double((p[0] - c[0]) * (p[0] - c[0]) +
                                                     (p[1] - c[1]) * (p[1] - c[1]) +
                                                     (p[2] - c[2]) * (p[2] - c[2]))
                                            : encoding::OklabDistance100(p, c);
          double edge;
          const bool kept = KeepsHue(own, palette_lab[k], &edge);
          margin = std::min(margin, edge);
          if (d < best) best = d, best_index = k;
          if (kept && d < best_kept) best_kept = d, best_kept_index = k;
        }
        if (margin < 1e-4) continue;  // too near an edge of the hue rule to call
        int expected = best_kept_index >= 0 ? best_kept_index : best_index;
        const double nearest_kept = best_kept_index >= 0 ? best_kept : best;
        if (m == Match::kOklab && std::abs(nearest_kept - 2.5) < 1e-3) continue;
        if (m == Match::kOklab && nearest_kept >= 2.5) {
          // By OKLab, undithered, a colour 0.025 or more from its nearest entry that keeps the
          // hue: of the 8 nearest colours that keep the hue (of equal colours the lowest index),
          // those within twice the nearest one's distance are weighed by CIEDE2000 with
          // lightness counted twice.
          std::vector<std::pair<double, int>> near;
          for (int k = 0; k < 256; ++k) {
            double edge;
            if (o.Locked[k] || (best_kept_index >= 0 && !KeepsHue(own, palette_lab[k], &edge))) {
              continue;
            }
            near.push_back({encoding::OklabDistance100(p, &palette[3 * k]), k});
          }
          std::sort(near.begin(), near.end());
          std::vector<std::pair<double, int>> distinct;
          for (const auto& e : near) {
            bool same = false;
            for (const auto& d : distinct) {
              same = same || std::equal(&palette[3 * d.second], &palette[3 * d.second + 3],
                                        &palette[3 * e.second]);
            }
            if (!same) distinct.push_back(e);
          }
          bool unsure = distinct.size() > 8 && distinct[8].first - distinct[7].first < 1e-4;
          distinct.resize(std::min<size_t>(distinct.size(), 8));
          const double d0 = distinct[0].first;
          const auto colour = CieLabModel(p);
          double least = 1e30, second = 1e30;
          for (const auto& [d, k] : distinct) {
            unsure = unsure || std::abs(d - 2 * d0) < 1e-4;
            if (d > 2 * d0) continue;
            const double de = Ciede2000Model(colour, CieLabModel(&palette[3 * k]), 0.5);
            if (de < least) {
              second = least, least = de, expected = k;
            } else {
              second = std::min(second, de);
            }
          }
          if (unsure || second - least < 1e-3) continue;
        }
        ASSERT_EQ(got[i], expected) << "round " << round << " pixel " << i;
      }
    }
  }
}

TEST(ColourMap, ExactColoursTiesLocksAndTransparency) {
  Bytes palette(768, 0);
  palette[3 * 7] = palette[3 * 9] = 200;  // 7 and 9 the same colour: 7 wins
  palette[3 * 3 + 1] = 100;
  palette[3 * 255 + 2] = 255;
  for (Dither d : {Dither::kNone, Dither::kFloydSteinberg}) {
    for (Match m : {Match::kRgb, Match::kOklab}) {
      MapOptions o;
      o.Metric = m, o.Diffusion = d;
      MapReport report;
      const Bytes got =
          Map(Rgba({{200, 0, 0}, {0, 100, 0}, {0, 0, 255}, {0, 0, 0}}), 4, 1, palette, o, &report);
      EXPECT_EQ(got, (Bytes{7, 3, 255, 0}));
      EXPECT_EQ(report.Changed, 0u);
      EXPECT_EQ(report.LargestError, 0.0);
      // Locked: 7 is never produced, its twin 9 is; 0 gives way to the next black, 1.
      o.Locked[7] = o.Locked[0] = true;
      EXPECT_EQ(Map(Rgba({{200, 0, 0}, {0, 0, 0}}), 2, 1, palette, o), (Bytes{9, 1}));
    }
  }
  // Alpha below 128 is the transparent index; 128 and above are opaque.
  MapOptions o;
  o.TransparentIndex = 255;
  Bytes rgba = Rgba({{200, 0, 0}, {200, 0, 0}, {200, 0, 0}});
  rgba[3] = 127, rgba[7] = 128;
  MapReport report;
  EXPECT_EQ(Map(rgba, 3, 1, palette, o, &report), (Bytes{255, 7, 7}));
  EXPECT_EQ(report.Transparent, 1u);
  EXPECT_EQ(report.Pixels, 2u);
  // Without a transparent index it is an error that names the first such pixel and the count.
  o.TransparentIndex = -1;
  rgba[11] = 0;
  Bytes out;
  std::string reason;
  EXPECT_FALSE(
      encoding::MapToPalette(rgba.data(), 1, 3, palette.data(), o, &out, &report, &reason));
  EXPECT_EQ(reason.rfind("pixel (0, 0) and 1 more are transparent", 0), 0u) << reason;
  for (bool& l : o.Locked) l = true;
  EXPECT_FALSE(
      encoding::MapToPalette(rgba.data(), 3, 1, palette.data(), o, &out, &report, &reason));
}

TEST(ColourMap, DitheringKeepsTheMeanColourAndTheReportCountsTheError) {
  // Black and white only; a flat grey between them.
  Bytes palette(768, 0);
  for (int c = 0; c < 3; ++c) palette[3 + c] = 255;
  MapOptions o;
  o.Metric = Match::kRgb;
  for (int i = 2; i < 256; ++i) o.Locked[i] = true;
  const uint32_t w = 64, h = 64;
  const Bytes grey = Rgba(std::vector<std::array<uint8_t, 3>>(w * h, {64, 64, 64}));
  MapReport report;
  EXPECT_EQ(Map(grey, w, h, palette, o, &report), Bytes(w * h, 0));  // undithered: all black
  EXPECT_EQ(report.Changed, w * h);
  EXPECT_NEAR(report.MeanError, report.LargestError, 1e-6);
  const uint8_t black[3] = {0, 0, 0}, g[3] = {64, 64, 64};
  EXPECT_NEAR(report.LargestError, encoding::OklabDistance100(g, black), 1e-4);  // single precision
  // Dithered, the share of white is the grey's: in the sRGB components for Floyd-Steinberg by
  // the RGB metric (64 / 255), in linear light otherwise (the light the eye sums).
  struct Case {
    Match Metric;
    Dither Diffusion;
    double Share, Within;
  };
  const Case cases[] = {{Match::kRgb, Dither::kFloydSteinberg, 64.0 / 255, 0.01},
                        {Match::kOklab, Dither::kFloydSteinberg, Linear(64), 0.005},
                        {Match::kOklab, Dither::kOrdered, Linear(64), 1.0 / 32},
                        {Match::kRgb, Dither::kOrdered, Linear(64), 1.0 / 32}};
  for (const Case& c : cases) {
    o.Metric = c.Metric, o.Diffusion = c.Diffusion;
    const Bytes got = Map(grey, w, h, palette, o);
    size_t white = 0;
    for (uint8_t v : got) white += v;
    EXPECT_NEAR(double(white) / (w * h), c.Share, c.Within) << int(c.Diffusion);
    EXPECT_EQ(Map(grey, w, h, palette, o), got);  // deterministic
  }
}

TEST(ColourMap, FloydSteinbergErrorDoesNotSmearAcrossFlatAreas) {
  // Pixel art on the demo palette: a tree trunk of a green the palette lacks, above grass and
  // ground. The error the trunk leaves must not paint a patch into the ground below it.
  std::ifstream in(DOSGFX_SOURCE_DIR "/samples/paleta1.pal");
  std::string word;
  Bytes palette;
  for (int k = 0; in >> word; ++k) {
    if (k >= 3 && palette.size() < 768) palette.push_back(static_cast<uint8_t>(std::stoi(word)));
  }
  ASSERT_EQ(palette.size(), 768u);
  // The scene at 40 x 25, each cell 8 x 8 pixels: sky, grass, ground, a sun, a figure, a cloud
  // and the tree (canopy and trunk of greens the palette lacks).
  struct Rect {
    int x0, y0, x1, y1;
    std::array<uint8_t, 3> colour;
  };
  const Rect scene[] = {{0, 0, 39, 24, {0x6f, 0xb7, 0xff}},   {0, 19, 39, 24, {0x3a, 0x9a, 0x3a}},
                        {0, 21, 39, 24, {0x8b, 0x5a, 0x2b}},  {18, 8, 21, 11, {0xff, 0xd7, 0x00}},
                        {6, 13, 9, 18, {0xe0, 0x30, 0x30}},   {6, 11, 9, 12, {0xff, 0xe0, 0xb0}},
                        {26, 3, 33, 5, {0xff, 0xff, 0xff}},   {28, 2, 31, 6, {0xff, 0xff, 0xff}},
                        {30, 14, 32, 18, {0x20, 0x70, 0x20}}, {29, 12, 33, 14, {0x20, 0x70, 0x20}}};
  std::vector<std::array<uint8_t, 3>> pixels(320 * 200);
  for (const Rect& r : scene) {
    for (int y = r.y0 * 8; y < (r.y1 + 1) * 8; ++y) {
      for (int x = r.x0 * 8; x < (r.x1 + 1) * 8; ++x) pixels[y * 320 + x] = r.colour;
    }
  }
  MapOptions o;
  o.Diffusion = Dither::kFloydSteinberg;
  MapReport report;
  Map(Rgba(pixels), 320, 200, palette, o, &report);
  // Undithered, the largest error is 3.03; the trunk's error carried without a bound made a
  // patch of 26.87 in the ground.
  EXPECT_LT(report.LargestError, 16.0);
}

TEST(ColourMap, OwnPaletteHoldsTheColoursOfAFewColourPicture) {
  std::mt19937 rng(7);
  std::vector<std::array<uint8_t, 3>> colours;
  for (int i = 0; i < 12; ++i) {
    colours.push_back({uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
  }
  std::vector<std::array<uint8_t, 3>> pixels;
  for (int i = 0; i < 40 * 30; ++i) pixels.push_back(colours[(i / 7) % 12]);
  const Bytes rgba = Rgba(pixels);
  bool locked[256] = {};
  locked[0] = locked[5] = true;
  uint8_t palette[768], again[768];
  std::string reason;
  ASSERT_TRUE(encoding::MakeOwnPalette(rgba.data(), 40, 30, locked, palette, &reason)) << reason;
  ASSERT_TRUE(encoding::MakeOwnPalette(rgba.data(), 40, 30, locked, again, &reason)) << reason;
  EXPECT_EQ(Bytes(palette, palette + 768), Bytes(again, again + 768));
  EXPECT_EQ(Bytes(palette, palette + 3), Bytes(3, 0));
  EXPECT_EQ(Bytes(palette + 15, palette + 18), Bytes(3, 0));
  MapOptions o;
  o.Locked[0] = o.Locked[5] = true;
  MapReport report;
  Map(rgba, 40, 30, Bytes(palette, palette + 768), o, &report);
  EXPECT_LT(report.LargestError, 1.0);
}

TEST(ColourMap, OwnPaletteComesFromTheOpaquePixelsOnly) {
  // A picture of 200 colours in its opaque part; under its transparent part, noise of thousands
  // of colours, or nothing. Both give the same palette: exactly the 200 visible colours. With
  // more visible colours than indices (the quantizer's path) the two are equal too.
  std::mt19937 rng(11);
  for (int visible : {200, 3000}) {
    const uint32_t w = 120, h = 100;
    Bytes noisy(4 * w * h), cleared;
    std::vector<std::array<uint8_t, 3>> colours;
    for (int i = 0; i < visible; ++i) colours.push_back({uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
    for (uint32_t i = 0; i < w * h; ++i) {
      uint8_t* p = &noisy[4 * i];
      const bool transparent = i % w >= 80;
      const auto& c = colours[i % colours.size()];
      p[0] = transparent ? uint8_t(rng()) : c[0];
      p[1] = transparent ? uint8_t(rng()) : c[1];
      p[2] = transparent ? uint8_t(rng()) : c[2];
      p[3] = transparent ? uint8_t(rng() % 128) : uint8_t(128 + rng() % 128);
    }
    cleared = noisy;
    for (uint32_t i = 0; i < w * h; ++i) {
      if (i % w >= 80) std::fill(&cleared[4 * i], &cleared[4 * i + 4], uint8_t{0});
    }
    bool locked[256] = {};
    uint8_t from_noisy[768], from_cleared[768];
    std::string reason;
    ASSERT_TRUE(encoding::MakeOwnPalette(noisy.data(), w, h, locked, from_noisy, &reason));
    ASSERT_TRUE(encoding::MakeOwnPalette(cleared.data(), w, h, locked, from_cleared, &reason));
    EXPECT_EQ(Bytes(from_noisy, from_noisy + 768), Bytes(from_cleared, from_cleared + 768))
        << visible;
    if (visible <= 256) {
      std::set<std::array<uint8_t, 3>> got, wanted(colours.begin(), colours.end());
      for (int k = 0; k < visible; ++k) {
        got.insert({from_noisy[3 * k], from_noisy[3 * k + 1], from_noisy[3 * k + 2]});
      }
      EXPECT_EQ(got, wanted);
    }
  }
}

TEST(ColourMap, OwnPaletteOfManyColoursFindsTheirClusters) {
  // 4,000 colours in 200 tight clusters (each within 3 levels of its centre): 200 of the 254
  // unlocked entries are enough for every colour to lie close to one of them, and the palette
  // does not depend on the pixels' order.
  std::mt19937 rng(12);
  std::vector<std::array<uint8_t, 3>> centres;
  for (int i = 0; i < 200; ++i) {
    centres.push_back({uint8_t(8 + rng() % 240), uint8_t(8 + rng() % 240), uint8_t(8 + rng() % 240)});
  }
  std::vector<std::array<uint8_t, 3>> pixels;
  for (int i = 0; i < 4000; ++i) {
    auto c = centres[i % 200];
    for (uint8_t& v : c) v = uint8_t(v + int(rng() % 7) - 3);
    pixels.push_back(c);
  }
  bool locked[256] = {};
  locked[3] = locked[200] = true;
  uint8_t palette[768], shuffled_palette[768];
  std::string reason;
  const Bytes rgba = Rgba(pixels);
  ASSERT_TRUE(encoding::MakeOwnPalette(rgba.data(), 80, 50, locked, palette, &reason)) << reason;
  std::shuffle(pixels.begin(), pixels.end(), rng);
  const Bytes shuffled = Rgba(pixels);
  ASSERT_TRUE(encoding::MakeOwnPalette(shuffled.data(), 80, 50, locked, shuffled_palette, &reason));
  EXPECT_EQ(Bytes(palette, palette + 768), Bytes(shuffled_palette, shuffled_palette + 768));
  MapOptions o;
  o.Locked[3] = o.Locked[200] = true;
  MapReport report;
  Map(rgba, 80, 50, Bytes(palette, palette + 768), o, &report);
  EXPECT_LT(report.LargestError, 2.5);
  EXPECT_LT(report.MeanError, 1.0);
}

// The standard 8 x 8 Bayer matrix, written out here as published.
constexpr int kBayer[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},     {48, 16, 56, 24, 50, 18, 58, 26},
                              {12, 44, 4, 36, 14, 46, 6, 38},    {60, 28, 52, 20, 62, 30, 54, 22},
                              {3, 35, 11, 43, 1, 33, 9, 41},     {51, 19, 59, 27, 49, 17, 57, 25},
                              {15, 47, 7, 39, 13, 45, 5, 37},    {63, 31, 55, 23, 61, 29, 53, 21}};

// Black (index 0) and white (1), every other index locked.
MapOptions BlackAndWhite(Bytes* palette) {
  palette->assign(768, 0);
  for (int c = 0; c < 3; ++c) (*palette)[3 + c] = 255;
  MapOptions o;
  for (int i = 2; i < 256; ++i) o.Locked[i] = true;
  return o;
}

Bytes Greys(const std::vector<int>& values) {
  Bytes out;
  for (int v : values) out.insert(out.end(), {uint8_t(v), uint8_t(v), uint8_t(v), 255});
  return out;
}

TEST(ColourMap, FloydSteinbergIndicesOfSmallRamps) {
  // Grey ramps onto black and white, against Floyd-Steinberg worked out here: serpentine (even
  // rows left to right, odd rows right to left), 7/16 ahead, 3/16 below behind, 5/16 below,
  // 1/16 below ahead. By the RGB metric the error is carried in the sRGB components (the wanted
  // value held to 0..255) and white wins above 127.5; by OKLab it is carried in linear light
  // and white wins where the wanted light's cube root (its OKLab lightness) is above 0.5.
  const uint32_t w = 7, h = 4;
  std::vector<int> values;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) values.push_back(int(40 + 21 * x + 9 * y));
  }
  for (Match m : {Match::kRgb, Match::kOklab}) {
    std::vector<double> carry(w * h, 0.0);
    Bytes expected(w * h);
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t step = 0; step < w; ++step) {
        const int x = y % 2 == 0 ? int(step) : int(w - 1 - step), ahead = y % 2 == 0 ? 1 : -1;
        const int i = int(y * w) + x;
        double want = (m == Match::kRgb ? values[i] : Linear(values[i])) + carry[i];
        if (m == Match::kRgb) want = std::clamp(want, 0.0, 255.0);
        const bool white = m == Match::kRgb ? want > 127.5 : std::cbrt(want) > 0.5;
        expected[i] = white;
        const double e = want - (white ? (m == Match::kRgb ? 255.0 : 1.0) : 0.0);
        auto give = [&](int dx, int dy, double share) {
          if (x + dx < 0 || x + dx >= int(w) || y + dy >= h) return;
          carry[(y + dy) * w + x + dx] += e * share;
        };
        give(ahead, 0, 7.0 / 16), give(-ahead, 1, 3.0 / 16), give(0, 1, 5.0 / 16);
        give(ahead, 1, 1.0 / 16);
      }
    }
    Bytes palette;
    MapOptions o = BlackAndWhite(&palette);
    o.Metric = m, o.Diffusion = Dither::kFloydSteinberg;
    EXPECT_EQ(Map(Greys(values), w, h, palette, o), expected) << int(m);
  }
}

TEST(ColourMap, OrderedAndBayerIndicesOfFlatLevels) {
  // Flat greys onto black and white, every level from 0 to 255: their plans hold every count of
  // whites from 0 to 64, so two values of the matrix that change places show. Ordered: a plan of 64
  // colours, each the nearer in linear light to what the plan still lacks (k times the grey's
  // light, less what is planned; white above 0.5), blacks before whites, and the Bayer value b
  // picks plan entry b. Bayer: the grey moved by ((b + 0.5) / 64 - 0.5) x 255 (the palette's
  // spacing along the grey axis), rounded, then the nearest colour in OKLab: white from 100 up (the
  // light of 99 is below 0.125, of 100 above).
  for (int v = 0; v < 256; ++v) {
    const double light = Linear(v);
    int whites = 0;
    double planned = 0;
    for (int k = 0; k < 64; ++k) {
      if (light * (k + 1) - planned > 0.5) ++whites, planned += 1;
    }
    Bytes ordered(64), bayer(64);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        ordered[8 * y + x] = kBayer[y][x] >= 64 - whites;
        const long moved = std::lround(v + ((kBayer[y][x] + 0.5) / 64 - 0.5) * 255.0);
        bayer[8 * y + x] = std::clamp(moved, 0L, 255L) >= 100;
      }
    }
    Bytes palette;
    MapOptions o = BlackAndWhite(&palette);
    for (Match m : {Match::kOklab, Match::kRgb}) {
      o.Metric = m;
      o.Diffusion = Dither::kOrdered;
      EXPECT_EQ(Map(Greys(std::vector<int>(64, v)), 8, 8, palette, o), ordered) << v;
      o.Diffusion = Dither::kBayer;
      if (m == Match::kOklab) {
        EXPECT_EQ(Map(Greys(std::vector<int>(64, v)), 8, 8, palette, o), bayer) << v;
      }
    }
  }
}

TEST(ColourMap, OrderedDitherOfAGradientHasNoWideFlatBands) {
  // A grey ramp over 256 columns onto greys that are dense in the shadows and sparse above
  // (0, 16, 32, 48, 64, 128, 255): wherever the palette has colours around the ramp's grey,
  // the mix changes with the grey, so no band of one colour is more than a few columns wide.
  Bytes palette(768, 0);
  MapOptions o;
  const int levels[] = {0, 16, 32, 48, 64, 128, 255};
  for (int i = 0; i < 256; ++i) o.Locked[i] = i >= 7;
  for (int i = 0; i < 7; ++i) std::fill(&palette[3 * i], &palette[3 * i + 3], uint8_t(levels[i]));
  const uint32_t w = 256, h = 16;
  std::vector<int> values;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) values.push_back(int(x));
  }
  // A band: a run of places where 8 columns (one tile of the pattern) show a single colour.
  // The 8 x 8 Bayer threshold that ignores the palette leaves wide ones between 128 and 255.
  for (Dither d : {Dither::kOrdered, Dither::kBayer}) {
    o.Diffusion = d;
    const Bytes got = Map(Greys(values), w, h, palette, o);
    int run = 0, longest = 0;
    for (uint32_t x = 0; x + 8 <= w; ++x) {
      bool flat = true;
      for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t k = 0; k < 8; ++k) flat = flat && got[y * w + x + k] == got[x];
      }
      run = flat ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    if (d == Dither::kOrdered) {
      EXPECT_LE(longest, 4);
    } else {
      EXPECT_GE(longest, 20);  // the fixed pattern's fault, shown by the same measure
    }
  }
}

TEST(ColourMap, ADarkSceneOnAPoorPaletteKeepsItsHues) {
  // A dim room (near-black bluish walls, a weak orange glow, a dark brown table and cup) onto a
  // poor palette: a 64-colour cube (levels 0, 85, 170, 255) and 192 blacks. No dither may turn
  // more than a few pixels to another hue (cyan rims, olive or blue specks).
  Bytes palette(768, 0);
  const int cube[4] = {0, 85, 170, 255};
  for (int i = 0; i < 64; ++i) {
    palette[3 * i] = uint8_t(cube[i / 16]);
    palette[3 * i + 1] = uint8_t(cube[i / 4 % 4]);
    palette[3 * i + 2] = uint8_t(cube[i % 4]);
  }
  const uint32_t w = 96, h = 60;
  std::mt19937 rng(13);
  Bytes rgba;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const double glow = std::exp(-(std::pow((x - 75.0) / 20, 2) + std::pow((y - 12.0) / 15, 2)));
      double r = 14 + 10.0 * x / w + 70 * glow, g = 14 + 8.0 * x / w + 45 * glow,
             b = 22 + 10.0 * x / w + 20 * glow;
      if (y > 40) r = 38 + 10 * glow, g = 24 + 6 * glow, b = 14 + 3 * glow;  // the table
      const double cx = (x - 42.0) / 16, cy = (y - 33.0) / 13;
      if (cx * cx + cy * cy < 1 && y > 24) {  // the cup, lit from the left
        const double shade = std::clamp(1.2 - 0.6 * (x - 26.0) / 32, 0.3, 1.2);
        r = 52 * shade, g = 30 * shade, b = 22 * shade;
      }
      const double noise = double(int(rng() % 7) - 3);
      for (double c : {r + noise, g + noise, b + noise}) {
        rgba.push_back(uint8_t(std::clamp(c, 0.0, 255.0)));
      }
      rgba.push_back(255);
    }
  }
  for (Dither d : {Dither::kNone, Dither::kFloydSteinberg, Dither::kOrdered, Dither::kBayer}) {
    MapOptions o;
    o.Diffusion = d;
    const Bytes got = Map(rgba, w, h, palette, o);
    size_t flips = 0;
    for (size_t i = 0; i < got.size(); ++i) flips += Flips(&rgba[4 * i], &palette[3 * got[i]]);
    EXPECT_LE(flips, got.size() / 500) << int(d);  // 0.2 %
  }
}

TEST(ColourMap, FloydSteinbergMakesAFlatAreaOfItsNearestEntries) {
  // Flat colours onto the poor palette (a 64-colour cube of levels 0, 85, 170, 255 and 192
  // blacks), by OKLab: each lies just off the mixes of its four nearest entries, which share one
  // green level. The area is a dither of those entries alone (more than one of them), not paid to
  // the last bit with specks of far lighter or darker greens (the sky took specks of green 255,
  // the grass specks of dark olive, the brown specks of green 170).
  Bytes palette(768, 0);
  const int cube[4] = {0, 85, 170, 255};
  for (int i = 0; i < 64; ++i) {
    palette[3 * i] = uint8_t(cube[i / 16]);
    palette[3 * i + 1] = uint8_t(cube[i / 4 % 4]);
    palette[3 * i + 2] = uint8_t(cube[i % 4]);
  }
  struct Case {
    std::array<uint8_t, 3> colour;
    uint8_t green;
  };
  const Case cases[] = {{{100, 175, 250}, 170}, {{70, 165, 70}, 170}, {{140, 90, 45}, 85}};
  const uint32_t w = 64, h = 64;
  for (const Case& c : cases) {
    MapOptions o;
    o.Diffusion = Dither::kFloydSteinberg;
    const Bytes got = Map(Rgba(std::vector<std::array<uint8_t, 3>>(w * h, c.colour)), w, h,
                          palette, o);
    std::set<uint8_t> used(got.begin(), got.end());
    EXPECT_GE(used.size(), 2u) << int{c.colour[0]};
    for (uint8_t v : used) EXPECT_EQ(palette[3 * v + 1], c.green) << int{c.colour[0]};
  }
}

TEST(ColourMap, TheDithersWidenTheHueWindowForColouredPixelsOnly) {
  // Black, white and an olive (154, 147, 45) of hue 105 degrees in OKLab. A salmon (206, 113, 98)
  // of hue 30 (chroma 0.12) lies 75 degrees from the olive: outside the 60 degrees of the
  // undithered choice and the 70 of the ordered plan, inside Floyd-Steinberg's quarter turn. A
  // greyish (152, 140, 138) of the same hue and chroma 0.015 keeps 60 degrees in every mode.
  Bytes palette(768, 0);
  const uint8_t olive[3] = {154, 147, 45};
  std::fill(palette.begin() + 3, palette.begin() + 6, uint8_t{255});
  std::copy(olive, olive + 3, palette.begin() + 6);
  struct Case {
    std::array<uint8_t, 3> colour;
    Dither diffusion;
    bool olive;
  };
  const Case cases[] = {{{206, 113, 98}, Dither::kNone, false},
                        {{206, 113, 98}, Dither::kOrdered, false},
                        {{206, 113, 98}, Dither::kFloydSteinberg, true},
                        {{152, 140, 138}, Dither::kFloydSteinberg, false},
                        {{152, 140, 138}, Dither::kOrdered, false}};
  const uint32_t w = 16, h = 16;
  for (const Case& c : cases) {
    MapOptions o;
    for (int i = 3; i < 256; ++i) o.Locked[i] = true;
    o.Diffusion = c.diffusion;
    const Bytes got = Map(Rgba(std::vector<std::array<uint8_t, 3>>(w * h, c.colour)), w, h,
                          palette, o);
    const bool used = std::find(got.begin(), got.end(), 2) != got.end();
    EXPECT_EQ(used, c.olive) << int{c.colour[0]} << " " << int(c.diffusion);
  }
}

TEST(ColourMap, FloydSteinbergHoldsWhatAPixelTakesInToTwiceTheSpacing) {
  // Reds only, by the RGB metric: 0, 64, 128 and eleven of 20 to 30, so the entries' mean
  // distance to their nearest other is (20 + 34 + 64 + 11) / 14 = 9.21 and a pixel takes in at
  // most 18.4. A row of red 200 (beyond the palette: its error piles up) and then red 64. The
  // first 64 wants at most 82.4 and stays 64 (128 is 45.6 away); twice that bound would make it
  // want 100.9, nearer to 128.
  Bytes palette(768, 0);
  MapOptions o;
  o.Metric = Match::kRgb, o.Diffusion = Dither::kFloydSteinberg;
  const int reds[] = {0, 64, 128, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30};
  for (int i = 0; i < 256; ++i) o.Locked[i] = i >= 14;
  for (int i = 0; i < 14; ++i) palette[3 * i] = uint8_t(reds[i]);
  std::vector<std::array<uint8_t, 3>> row(10, {200, 0, 0});
  row.resize(20, {64, 0, 0});
  const Bytes got = Map(Rgba(row), 20, 1, palette, o);
  EXPECT_EQ(Bytes(got.begin(), got.begin() + 10), Bytes(10, 2));  // 128, the largest red
  EXPECT_EQ(Bytes(got.begin() + 10, got.end()), Bytes(10, 1));    // 64, not smeared
}

}  // namespace

TEST(ColourMap, TheReportAveragesTheErrorOverEveryOpaquePixel) {
  // Black, white, grey 64 and a transparent pixel onto black and white: one opaque pixel of
  // three changed, by the OKLab lightness of grey 64 (the cube root of its linear light, 0.371495;
  // its a and b are 0). The mean is a third of that, not the whole (the changed pixels) nor a
  // quarter (every pixel).
  Bytes palette;
  MapOptions o = BlackAndWhite(&palette);
  o.TransparentIndex = 255;
  Bytes rgba = Greys({0, 255, 64, 64});
  rgba[15] = 0;
  for (Dither d : {Dither::kNone, Dither::kFloydSteinberg, Dither::kOrdered}) {
    o.Diffusion = d;
    MapReport report;
    EXPECT_EQ(Map(rgba, 4, 1, palette, o, &report), (Bytes{0, 1, 0, 255})) << int(d);
    EXPECT_EQ(report.Pixels, 3u);
    EXPECT_EQ(report.Changed, 1u);
    EXPECT_EQ(report.Transparent, 1u);
    EXPECT_NEAR(report.LargestError, 37.1495, 0.1);
    EXPECT_NEAR(report.MeanError, 37.1495 / 3, 0.05);
  }
}

TEST(ColourMap, APictureOfThePalettesOwnColoursComesBackExactly) {
  // Every entry of a palette of random colours once: a pixel that is a palette colour has no
  // error to pass on, so the undithered mapping, Floyd-Steinberg and the ordered dither all give
  // each pixel the first entry of its colour, in either metric.
  std::mt19937 rng(21);
  Bytes palette = RandomPalette(rng);
  for (int k = 240; k < 256; ++k) {
    std::copy(&palette[3 * (k - 200)], &palette[3 * (k - 200) + 3], &palette[3 * k]);  // twins
  }
  Bytes rgba, expected;
  for (int k = 0; k < 256; ++k) {
    rgba.insert(rgba.end(), {palette[3 * k], palette[3 * k + 1], palette[3 * k + 2], 255});
    expected.push_back(uint8_t(k < 240 ? k : k - 200));
  }
  for (Match m : {Match::kOklab, Match::kRgb}) {
    for (Dither d : {Dither::kNone, Dither::kFloydSteinberg, Dither::kOrdered}) {
      MapOptions o;
      o.Metric = m, o.Diffusion = d;
      MapReport report;
      EXPECT_EQ(Map(rgba, 16, 16, palette, o, &report), expected) << int(m) << " " << int(d);
      EXPECT_EQ(report.Changed, 0u);
    }
  }
}

TEST(ColourMap, FloydSteinbergBoundOnEitherSideOfItsEdge) {
  // Reds by the RGB metric: 0, 64, 64 + D and eleven of 20 to 30. The entries' mean distance to
  // their nearest other is S = (20 + 11 + 2D) / 14, and a pixel takes in at most 2S. Ten pixels of
  // red 200 pile up error; the red 64 after them takes in the most it may and wants 64 + 2S,
  // which goes to 64 + D where it passes the midpoint 64 + D / 2. D = 20: 2S = 10.14 > 10, so
  // 84; D = 21: 2S = 10.43 < 10.5, so 64. A bound a few per cent off either way turns one of them.
  struct Case {
    int D;
    uint8_t Index;
  };
  for (const Case c : {Case{20, 2}, Case{21, 1}}) {
    Bytes palette(768, 0);
    MapOptions o;
    o.Metric = Match::kRgb, o.Diffusion = Dither::kFloydSteinberg;
    const int reds[] = {0, 64, 64 + c.D, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30};
    for (int i = 0; i < 256; ++i) o.Locked[i] = i >= 14;
    for (int i = 0; i < 14; ++i) palette[3 * i] = uint8_t(reds[i]);
    std::vector<std::array<uint8_t, 3>> row(10, {200, 0, 0});
    row.resize(11, {64, 0, 0});
    Bytes expected(10, 2);
    expected.push_back(c.Index);
    EXPECT_EQ(Map(Rgba(row), 11, 1, palette, o), expected) << "D = " << c.D;
  }
}

TEST(ColourMap, UnditheredOklabWeighsTheNearestEntriesByCiede2000) {
  // Two entries, 0 and 1. A dull red (105, 70, 70) is nearer in OKLab to a greyish teal (0.084)
  // than to reds, but CIEDE2000 with lightness counted twice finds the reds nearer (15.0 for
  // (145, 35, 35) and 22.2 for (185, 35, 35), against 31.9): they win while they are within twice
  // the teal's distance (0.098, 0.158 < 0.168), not beyond (0.175 for (195, 35, 35)). A colour
  // within 0.025 of its nearest entry takes it (0.018 from (31, 41, 49); CIEDE2000 8.4 against
  // 3.9 for (37, 32, 45)). By the RGB metric the nearest by components wins.
  struct Case {
    std::array<uint8_t, 3> pixel, first, second;
    Match metric;
    uint8_t index;
  };
  const Case cases[] = {
      {{105, 70, 70}, {70, 95, 90}, {145, 35, 35}, Match::kOklab, 1},
      {{105, 70, 70}, {70, 95, 90}, {185, 35, 35}, Match::kOklab, 1},
      {{105, 70, 70}, {70, 95, 90}, {195, 35, 35}, Match::kOklab, 0},
      {{39, 38, 52}, {31, 41, 49}, {37, 32, 45}, Match::kOklab, 0},
      {{105, 70, 70}, {70, 95, 90}, {145, 35, 35}, Match::kRgb, 0},
  };
  for (const Case& c : cases) {
    Bytes palette(768, 0);
    std::copy(c.first.begin(), c.first.end(), palette.begin());
    std::copy(c.second.begin(), c.second.end(), palette.begin() + 3);
    MapOptions o;
    o.Metric = c.metric;
    for (int i = 2; i < 256; ++i) o.Locked[i] = true;
    EXPECT_EQ(Map(Rgba({c.pixel}), 1, 1, palette, o), Bytes{c.index})
        << int{c.second[0]} << " " << int(c.metric);
  }
}

// The undithered choice by the OKLab metric straight from its rule, with the mapping's own
// arithmetic (the OKLab, CIELAB and CIEDE2000 it uses), so that every index must agree to the
// bit: of the usable entries that keep the pixel's hue (all of them when none does), the nearest
// (ties to the lower index); when it lies 0.025 or more away, of the 8 nearest colours (of equal
// colours the lowest index) those within twice its distance, the one of least CIEDE2000 with
// lightness counted twice (ties to the lower index). -1 where the 8th place is tied (another
// entry at its distance): which one takes it there follows the order of the mapping's search.
int PlainUndithered(const uint8_t p[3], const Bytes& palette,
                    const std::vector<encoding::Vec>& palette_lab, const bool locked[256]) {
  using encoding::Vec;
  const float* lin = encoding::LinearTable();
  const Vec own = encoding::Oklab(p);
  const float c0 = std::sqrt(own[1] * own[1] + own[2] * own[2]);
  std::vector<std::pair<float, int>> kept, all;
  for (int i = 0; i < 256; ++i) {
    if (locked[i]) continue;
    const Vec& lab = palette_lab[i];
    const float chroma = std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]);
    const float d = encoding::Distance2(lab, own);
    all.push_back({d, i});
    if (chroma <= 0.035f ||
        (c0 >= 0.002f && lab[1] * own[1] + lab[2] * own[2] >= 0.5f * chroma * c0)) {
      kept.push_back({d, i});
    }
  }
  std::vector<std::pair<float, int>>& from = kept.empty() ? all : kept;
  std::sort(from.begin(), from.end());
  const float d0 = from[0].first;
  if (d0 < 0.025f * 0.025f) return from[0].second;
  std::vector<int> near;
  float last = 0;
  for (const auto& [d, i] : from) {
    if (near.size() == 8 || d > 4 * d0) break;
    bool held = false;
    for (int k : near) held = held || std::equal(&palette[3 * k], &palette[3 * k + 3], &palette[3 * i]);
    if (!held) near.push_back(i), last = d;
  }
  if (near.size() == 8 && std::count_if(from.begin(), from.end(), [&](const auto& e) {
                            return e.first == last;
                          }) > 1) {
    return -1;
  }
  auto cielab = [&](const uint8_t* c) {
    return encoding::CieLabOfLinear({lin[c[0]], lin[c[1]], lin[c[2]]});
  };
  double best = INFINITY;
  int best_index = near[0];
  for (int i : near) {
    const double d = encoding::Ciede2000(cielab(p), cielab(&palette[3 * i]), 0.5);
    if (d < best || (d == best && i < best_index)) best = d, best_index = i;
  }
  return best_index;
}

TEST(ColourMap, UnditheredOklabAgreesWithThePlainRuleToTheIndex) {
  // Pictures of 256 x 256 colours, each mapped whole on 1 to 4 threads (so that every search,
  // cache and split of the picture takes part), against the rule colour by colour. Palettes of random colours, of a
  // few levels per component (many equal entries, many equal distances), and of a few entries;
  // a quarter of the indices locked, or none. Colours random, of the levels, or near an entry
  // (within 6 or 24 levels a component: about where the weighing starts and where it ends).
  constexpr uint32_t kSide = 256;
  std::mt19937 rng(31);
  for (int round = 0; round < 16; ++round) {
    const int levels = round % 4 == 1 ? 3 + round % 3 : 256;
    auto component = [&] {
      return levels == 256 ? uint8_t(rng()) : uint8_t(255 * int(rng() % levels) / (levels - 1));
    };
    Bytes palette(768);
    for (uint8_t& b : palette) b = component();
    MapOptions o;
    o.Metric = Match::kOklab;
    o.Threads = 1 + round % 4;
    for (int i = 0; i < 256; ++i) {
      o.Locked[i] = round % 4 == 3 ? i >= 12 : round % 2 == 0 && rng() % 4 == 0;
    }
    Bytes rgba(4 * kSide * kSide);
    for (uint32_t i = 0; i < kSide * kSide; ++i) {
      uint8_t* p = &rgba[4 * i];
      const int kind = int(rng() % 4);
      const uint8_t* entry = &palette[3 * (rng() % 256)];
      for (int c = 0; c < 3; ++c) {
        const int spread = kind == 2 ? 6 : 24;
        p[c] = kind == 0   ? uint8_t(rng())
               : kind == 1 ? component()
                           : uint8_t(std::clamp(entry[c] + int(rng() % (2 * spread + 1)) - spread,
                                                0, 255));
      }
      p[3] = 255;
    }
    std::vector<encoding::Vec> palette_lab;
    for (int i = 0; i < 256; ++i) palette_lab.push_back(encoding::Oklab(&palette[3 * i]));
    const Bytes got = Map(rgba, kSide, kSide, palette, o);
    for (uint32_t i = 0; i < kSide * kSide; ++i) {
      const uint8_t* p = &rgba[4 * i];
      const int expected = PlainUndithered(p, palette, palette_lab, o.Locked);
      if (expected < 0) continue;
      ASSERT_EQ(int{got[i]}, expected)
          << "round " << round << " colour " << int{p[0]} << "," << int{p[1]} << "," << int{p[2]};
    }
  }
}

TEST(ColourMap, MappingsAtOnceShareTheHelpersAndGiveTheirOwnIndices) {
  // Several undithered mappings at the same time, each onto its own palette, by both metrics, on
  // the process's helper threads (made ready beforehand, and too few for all, so that some
  // mappings make more or wait for none): each gives the indices it gives on one thread.
  constexpr uint32_t kWidth = 256, kHeight = 128;  // 32768 colours: several threads each
  constexpr int kMappings = 6;
  std::mt19937 rng(7);
  std::vector<Bytes> palettes, pictures, expected;
  std::vector<MapOptions> options;
  for (int m = 0; m < kMappings; ++m) {
    Bytes palette(768), rgba(4 * kWidth * kHeight);
    for (uint8_t& b : palette) b = uint8_t(rng());
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = i % 4 == 3 ? 255 : uint8_t(rng());
    MapOptions o;
    o.Metric = m % 2 ? Match::kRgb : Match::kOklab;
    o.Threads = 1;
    palettes.push_back(palette), pictures.push_back(rgba);
    expected.push_back(Map(rgba, kWidth, kHeight, palette, o));
    o.Threads = 0;
    options.push_back(o);
  }
  encoding::PrepareHelpers(3 * 4096);
  for (int round = 0; round < 3; ++round) {
    std::vector<Bytes> got(kMappings);
    std::vector<std::thread> threads;
    for (int m = 0; m < kMappings; ++m) {
      threads.emplace_back([&, m] {
        got[size_t(m)] = Map(pictures[size_t(m)], kWidth, kHeight, palettes[size_t(m)],
                             options[size_t(m)]);
      });
    }
    for (std::thread& t : threads) t.join();
    for (int m = 0; m < kMappings; ++m) {
      EXPECT_EQ(got[size_t(m)], expected[size_t(m)]) << "round " << round << " mapping " << m;
    }
  }
}
