// SPDX-License-Identifier: GPL-3.0-or-later
// Colour mapping: the nearest colour by either metric (checked against a search of every entry),
// ties to the lower index, locked and transparent indices, dithering that keeps the mean colour,
// the report, and the picture's own palette.
#include "encoding/colour_map.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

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
    for (Match m : {Match::kRgb, Match::kOklab}) {
      o.Metric = m;
      const Bytes got = Map(rgba, kPixels, 1, palette, o);
      for (int i = 0; i < kPixels; ++i) {
        const uint8_t* p = &rgba[4 * i];
        ASSERT_FALSE(o.Locked[got[i]]);
        double best = 1e30;
        int best_index = -1;
        for (int k = 0; k < 256; ++k) {
          if (o.Locked[k]) continue;
          const uint8_t* c = &palette[3 * k];
          const double d = m == Match::kRgb ? double((p[0] - c[0]) * (p[0] - c[0]) +
                                                     (p[1] - c[1]) * (p[1] - c[1]) +
                                                     (p[2] - c[2]) * (p[2] - c[2]))
                                            : encoding::OklabDistance100(p, c);
          if (d < best) best = d, best_index = k;
        }
        // OklabDistance100 orders the entries as the search's own distances do, so the first
        // entry at the least distance is the answer in both metrics.
        ASSERT_EQ(got[i], best_index) << "round " << round << " pixel " << i;
        if (m == Match::kOklab) {
          ASSERT_NEAR(encoding::OklabDistance100(p, &palette[3 * got[i]]), best, 1e-3)
              << "round " << round << " pixel " << i;
        }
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
  for (Dither d : {Dither::kFloydSteinberg, Dither::kOrdered}) {
    o.Diffusion = d;
    const Bytes got = Map(grey, w, h, palette, o);
    size_t white = 0;
    for (uint8_t v : got) white += v;
    EXPECT_NEAR(double(white) / (w * h), 64.0 / 255, d == Dither::kOrdered ? 0.1 : 0.01) << int(d);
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

}  // namespace
