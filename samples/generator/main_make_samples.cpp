// SPDX-License-Identifier: GPL-3.0-or-later
// make-samples: writes the bundled demo set, original procedural art in every file kind that the
// viewer shows (SCR, GRF, OBR, DAT, SPK, PCK with its TAB), the two JASC-PAL palette files and an
// 8-bit BMP for the converter, and then loads every picture back through the viewer's own loader
// to check that it decodes to the art it was made from.
//
//   make-samples DIRECTORY
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "decoding/image_store.h"
#include "decoding/loader.h"
#include "machine/program.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kBackground = 255;  // page background and transparent colour
constexpr double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------------------------------------
// Palettes. Both palette files share one layout: 15 ramps of 16 shades (index 16 * ramp + shade,
// dark to light) and a row of pure hues at 240 to 254; 255 is the page background. The second
// file turns every hue by 150 degrees and tints the greys, so the same pictures look clearly
// different in it.

enum Ramp : int {
  kGrey,
  kRed,
  kOrange,
  kYellow,
  kLime,
  kGreen,
  kTeal,
  kCyan,
  kSky,
  kBlue,
  kViolet,
  kMagenta,
  kPink,
  kBrown,
  kSkin,
  kHues,
};

struct Rgb {
  double R, G, B;
};

Rgb Hsv(double hue, double saturation, double value) {
  hue = std::fmod(std::fmod(hue, 360.0) + 360.0, 360.0) / 60.0;
  const int sector = static_cast<int>(hue);
  const double f = hue - sector;
  const double p = value * (1 - saturation), q = value * (1 - saturation * f),
               t = value * (1 - saturation * (1 - f));
  switch (sector) {
    case 0:
      return {value, t, p};
    case 1:
      return {q, value, p};
    case 2:
      return {p, value, t};
    case 3:
      return {p, q, value};
    case 4:
      return {t, p, value};
    default:
      return {value, p, q};
  }
}

uint8_t Channel(double v) {
  const long n = std::lround(v * 255.0);
  return static_cast<uint8_t>(n < 0 ? 0 : n > 255 ? 255 : n);
}

Bytes MakePalette(double hue_turn, double grey_tint, Rgb background) {
  // hue, saturation, value of the lightest shade
  static constexpr double kRamps[15][3] = {
      {0, 0.0, 1.0},    {0, 0.85, 1.0},  {28, 0.9, 1.0},   {52, 0.85, 1.0},  {88, 0.8, 0.95},
      {130, 0.75, 0.9}, {168, 0.8, 0.9}, {188, 0.8, 1.0},  {208, 0.7, 1.0},  {232, 0.8, 1.0},
      {268, 0.7, 1.0},  {300, 0.7, 1.0}, {335, 0.45, 1.0}, {24, 0.75, 0.75}, {22, 0.35, 1.0},
  };
  Bytes palette(768);
  for (int ramp = 0; ramp < 15; ++ramp) {
    double hue = kRamps[ramp][0] + hue_turn, saturation = kRamps[ramp][1];
    if (ramp == kGrey) hue = 35 + hue_turn / 4, saturation = grey_tint;
    for (int shade = 0; shade < 16; ++shade) {
      const double t = shade / 15.0;
      const double value = kRamps[ramp][2] * (0.1 + 0.9 * std::fmin(1.0, t / 0.8));
      const double s = t < 0.8 ? saturation : saturation * (1 - (t - 0.8) / 0.2 * 0.65);
      const Rgb c = Hsv(hue, s, value);
      const int i = 16 * ramp + shade;
      palette[3 * i] = Channel(c.R), palette[3 * i + 1] = Channel(c.G),
                  palette[3 * i + 2] = Channel(c.B);
    }
  }
  for (int i = 240; i < 255; ++i) {
    const Rgb c = Hsv((i - 240) * 24.0 + hue_turn, 1.0, 1.0);
    palette[3 * i] = Channel(c.R), palette[3 * i + 1] = Channel(c.G),
                palette[3 * i + 2] = Channel(c.B);
  }
  palette[765] = Channel(background.R), palette[766] = Channel(background.G),
  palette[767] = Channel(background.B);
  return palette;
}

std::string JascPal(const Bytes& palette) {
  std::string text = "JASC-PAL\r\n0100\r\n256\r\n";
  for (int i = 0; i < 256; ++i) {
    text += std::to_string(palette[3 * i]) + " " + std::to_string(palette[3 * i + 1]) + " " +
            std::to_string(palette[3 * i + 2]) + "\r\n";
  }
  return text;
}

// ---------------------------------------------------------------------------------------------
// Drawing.

struct Canvas {
  int W, H;
  Bytes Px;
};

Canvas NewCanvas(int w, int h, uint8_t fill) {
  return {w, h, Bytes(static_cast<size_t>(w) * h, fill)};
}

void Put(Canvas& c, int x, int y, uint8_t colour) {
  if (x >= 0 && y >= 0 && x < c.W && y < c.H) c.Px[static_cast<size_t>(y) * c.W + x] = colour;
}

uint8_t Get(const Canvas& c, int x, int y) {
  return c.Px[static_cast<size_t>(y) * c.W + x];
}

uint8_t Shade(int ramp, int shade) {
  return static_cast<uint8_t>(16 * ramp + (shade < 0 ? 0 : shade > 15 ? 15 : shade));
}

// 4 x 4 ordered dither threshold in [0, 1).
double Bayer(int x, int y) {
  static constexpr int kMatrix[4][4] = {
      {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  return (kMatrix[y & 3][x & 3] + 0.5) / 16.0;
}

// A shade from a continuous value, dithered.
uint8_t DitherShade(int ramp, double shade, int x, int y) {
  const int base = static_cast<int>(std::floor(shade));
  return Shade(ramp, base + (shade - base > Bayer(x, y) ? 1 : 0));
}

// A colour along a list of stops, dithered between neighbours; t from 0 to 1.
uint8_t DitherStops(const std::vector<uint8_t>& stops, double t, int x, int y) {
  t = std::fmin(1.0, std::fmax(0.0, t)) * (stops.size() - 1);
  const size_t i = static_cast<size_t>(t);
  if (i + 1 >= stops.size()) return stops.back();
  return t - i > Bayer(x, y) ? stops[i + 1] : stops[i];
}

void FillRect(Canvas& c, int x0, int y0, int w, int h, uint8_t colour) {
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) Put(c, x, y, colour);
}

// A shaded ball lit from the upper left.
void Ball(Canvas& c, double cx, double cy, double r, int ramp, int dark = 3, int light = 15) {
  for (int y = static_cast<int>(cy - r - 1); y <= cy + r + 1; ++y) {
    for (int x = static_cast<int>(cx - r - 1); x <= cx + r + 1; ++x) {
      const double dx = (x + 0.5 - cx) / r, dy = (y + 0.5 - cy) / r;
      const double d2 = dx * dx + dy * dy;
      if (d2 > 1) continue;
      const double z = std::sqrt(1 - d2);
      const double light_dot = std::fmax(0.0, -0.45 * dx - 0.55 * dy + 0.7 * z);
      Put(c, x, y, DitherShade(ramp, dark + (light - dark) * light_dot, x, y));
    }
  }
}

void Disc(Canvas& c, double cx, double cy, double r, uint8_t colour) {
  for (int y = static_cast<int>(cy - r - 1); y <= cy + r + 1; ++y)
    for (int x = static_cast<int>(cx - r - 1); x <= cx + r + 1; ++x)
      if ((x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy) <= r * r)
        Put(c, x, y, colour);
}

// A box with a bevel: light top and left edges, dark bottom and right.
void BevelBox(Canvas& c, int x0, int y0, int w, int h, int ramp, int base) {
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) {
      int shade = base;
      if (y == y0 || x == x0)
        shade = base + 4;
      else if (y == y0 + h - 1 || x == x0 + w - 1)
        shade = base - 4;
      else
        shade = base + static_cast<int>(2 - 4.0 * (y - y0) / h);
      Put(c, x, y, Shade(ramp, shade));
    }
  }
}

// A 3 x 5 pixel font for labels: five rows of three pixels.
struct GlyphRows {
  char Character;
  const char* Rows[5];
};

constexpr GlyphRows kFont[] = {
    {'0', {"###", "#.#", "#.#", "#.#", "###"}}, {'1', {".#.", "##.", ".#.", ".#.", "###"}},
    {'2', {"###", "..#", "###", "#..", "###"}}, {'3', {"###", "..#", ".##", "..#", "###"}},
    {'4', {"#.#", "#.#", "###", "..#", "..#"}}, {'5', {"###", "#..", "###", "..#", "###"}},
    {'6', {"###", "#..", "###", "#.#", "###"}}, {'7', {"###", "..#", "..#", ".#.", ".#."}},
    {'8', {"###", "#.#", "###", "#.#", "###"}}, {'9', {"###", "#.#", "###", "..#", "###"}},
    {'A', {".#.", "#.#", "###", "#.#", "#.#"}}, {'B', {"##.", "#.#", "##.", "#.#", "##."}},
    {'C', {".##", "#..", "#..", "#..", ".##"}}, {'D', {"##.", "#.#", "#.#", "#.#", "##."}},
    {'E', {"###", "#..", "##.", "#..", "###"}}, {'F', {"###", "#..", "##.", "#..", "#.."}},
    {'G', {".##", "#..", "#.#", "#.#", ".##"}}, {'H', {"#.#", "#.#", "###", "#.#", "#.#"}},
    {'I', {"###", ".#.", ".#.", ".#.", "###"}}, {'J', {"..#", "..#", "..#", "#.#", ".#."}},
    {'K', {"#.#", "#.#", "##.", "#.#", "#.#"}}, {'L', {"#..", "#..", "#..", "#..", "###"}},
    {'M', {"#.#", "###", "###", "#.#", "#.#"}}, {'N', {"##.", "#.#", "#.#", "#.#", "#.#"}},
    {'O', {".#.", "#.#", "#.#", "#.#", ".#."}}, {'P', {"##.", "#.#", "##.", "#..", "#.."}},
    {'Q', {".#.", "#.#", "#.#", "##.", ".##"}}, {'R', {"##.", "#.#", "##.", "#.#", "#.#"}},
    {'S', {".##", "#..", ".#.", "..#", "##."}}, {'T', {"###", ".#.", ".#.", ".#.", ".#."}},
    {'U', {"#.#", "#.#", "#.#", "#.#", "###"}}, {'V', {"#.#", "#.#", "#.#", "#.#", ".#."}},
    {'W', {"#.#", "#.#", "###", "###", "#.#"}}, {'X', {"#.#", "#.#", ".#.", "#.#", "#.#"}},
    {'Y', {"#.#", "#.#", ".#.", ".#.", ".#."}}, {'Z', {"###", "..#", ".#.", "#..", "###"}},
    {'.', {"...", "...", "...", "...", ".#."}}, {'-', {"...", "...", "###", "...", "..."}},
    {'+', {"...", ".#.", "###", ".#.", "..."}},
};

// The pixel at column x and row y of a character; blank for characters the font lacks.
bool GlyphPixel(char ch, int x, int y) {
  for (const GlyphRows& g : kFont) {
    if (g.Character == ch) return g.Rows[y][x] == '#';
  }
  return false;
}

int TextWidth(const std::string& text, int scale) {
  return static_cast<int>(text.size()) * 4 * scale - scale;
}

// Text with a one-pixel shadow to the lower right.
void Text(Canvas& c, int x, int y, const std::string& text, int scale, uint8_t colour,
          uint8_t shadow) {
  for (int pass = 0; pass < 2; ++pass) {
    const int offset = pass == 0 ? 1 : 0;
    const uint8_t ink = pass == 0 ? shadow : colour;
    for (size_t i = 0; i < text.size(); ++i) {
      for (int gy = 0; gy < 5; ++gy)
        for (int gx = 0; gx < 3; ++gx)
          if (GlyphPixel(text[i], gx, gy))
            FillRect(c, x + (static_cast<int>(i) * 4 + gx) * scale + offset,
                     y + gy * scale + offset, scale, scale, ink);
    }
  }
}

// A small fixed-seed generator, so the demo set is the same on every run.
uint32_t RandomState = 12345;
uint32_t Random() {
  RandomState = RandomState * 1103515245u + 12345u;  // wraps modulo 2^32
  return RandomState >> 8;
}

// ---------------------------------------------------------------------------------------------
// The pictures.

// SUNSET.SCR: a retro sunset over mountains and water, a full 320 x 200 screen.
Canvas Sunset() {
  Canvas c = NewCanvas(320, 200, 0);
  const std::vector<uint8_t> sky = {Shade(kViolet, 2), Shade(kViolet, 5),  Shade(kMagenta, 7),
                                    Shade(kPink, 9),   Shade(kOrange, 11), Shade(kYellow, 13),
                                    Shade(kYellow, 15)};
  const int horizon = 132;
  for (int y = 0; y < horizon; ++y)
    for (int x = 0; x < 320; ++x) Put(c, x, y, DitherStops(sky, y / double(horizon), x, y));
  RandomState = 7;
  for (int i = 0; i < 60; ++i) {
    // One draw per statement: the order in which arguments are evaluated is not fixed.
    const uint8_t colour = Shade(kGrey, 12 + Random() % 4);
    const int y = Random() % 50;
    const int x = Random() % 320;
    Put(c, x, y, colour);
  }
  // The sun with the stripes of a retro poster in its lower half.
  for (int y = 60; y < horizon; ++y) {
    for (int x = 110; x < 210; ++x) {
      const double dx = x + 0.5 - 160, dy = y + 0.5 - 100;
      if (dx * dx + dy * dy > 46 * 46) continue;
      if (y > 100 && ((y - 100) % 8) < (y - 100) / 8 + 1) continue;
      Put(c, x, y,
          DitherStops({Shade(kYellow, 15), Shade(kYellow, 12), Shade(kOrange, 11)}, (y - 54) / 80.0,
                      x, y));
    }
  }
  // Two mountain ranges.
  for (int x = 0; x < 320; ++x) {
    const double far =
        100 + 12 * std::sin(x * 0.035) + 7 * std::sin(x * 0.11 + 1) + 3 * std::sin(x * 0.4);
    const double near =
        118 + 9 * std::sin(x * 0.05 + 2) + 5 * std::sin(x * 0.17) + 2 * std::sin(x * 0.6);
    for (int y = static_cast<int>(far); y < horizon; ++y)
      Put(c, x, y, DitherShade(kViolet, 3.5 + (y - far) / 30, x, y));
    for (int y = static_cast<int>(near); y < horizon; ++y)
      Put(c, x, y, DitherShade(kBlue, 2 + (y - near) / 20, x, y));
  }
  // Water: the sky mirrored with ripples, darker further down.
  for (int y = horizon; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int ripple = static_cast<int>(3 * std::sin(y * 0.9 + x * 0.05));
      const int sx = std::min(319, std::max(0, x + ripple));
      const int sy = std::max(0, 2 * horizon - y - 1);
      uint8_t colour = Get(c, sx, sy);
      const int shade = colour % 16 - (y - horizon) / 14 - 2 - (y % 5 == 0 ? 1 : 0);
      colour = Shade(colour / 16, shade);
      Put(c, x, y, colour);
    }
  }
  Text(c, 6, 190, "SUNSET.SCR", 1, Shade(kGrey, 15), Shade(kBlue, 1));
  return c;
}

// ROBOT.OBR: a friendly robot, 200 x 160, in the palette file's colours.
Canvas Robot() {
  Canvas c = NewCanvas(200, 160, 0);
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 200; ++x) {
      const double d = std::hypot(x - 100.0, y - 70.0) / 130.0;
      Put(c, x, y, DitherShade(kTeal, 9 - 8 * d, x, y));
    }
  FillRect(c, 0, 140, 200, 20, Shade(kTeal, 2));
  // Antenna.
  FillRect(c, 98, 12, 4, 20, Shade(kGrey, 8));
  Ball(c, 100, 10, 7, kRed);
  // Head.
  BevelBox(c, 55, 30, 90, 60, kGrey, 10);
  Ball(c, 80, 56, 11, kCyan, 6, 15);
  Ball(c, 120, 56, 11, kCyan, 6, 15);
  Disc(c, 83, 58, 4, Shade(kBlue, 1));
  Disc(c, 123, 58, 4, Shade(kBlue, 1));
  for (int i = 0; i < 6; ++i) FillRect(c, 72 + i * 10, 76, 6, 7, Shade(kGrey, 3 + (i % 2) * 2));
  // Ears.
  BevelBox(c, 45, 48, 10, 22, kOrange, 9);
  BevelBox(c, 145, 48, 10, 22, kOrange, 9);
  // Body with its panel.
  BevelBox(c, 90, 90, 20, 8, kGrey, 6);
  BevelBox(c, 60, 98, 80, 46, kSky, 9);
  BevelBox(c, 74, 106, 52, 22, kBlue, 4);
  for (int i = 0; i < 4; ++i) Ball(c, 84 + i * 11, 117, 4, i % 2 ? kLime : kYellow, 5, 15);
  BevelBox(c, 40, 102, 18, 34, kSky, 8);
  BevelBox(c, 142, 102, 18, 34, kSky, 8);
  Text(c, 4, 150, "ROBOT.OBR", 1, Shade(kGrey, 15), Shade(kTeal, 0));
  return c;
}

// NEBULA.GRF: a nebula of layered waves in a palette of its own.
Bytes NebulaPalette() {
  // A smooth run from black through blue, purple and rose to gold and white.
  static constexpr double kStops[][3] = {{0, 0, 0.02},       {0.05, 0.02, 0.25}, {0.3, 0.05, 0.5},
                                         {0.75, 0.15, 0.55}, {1.0, 0.45, 0.35},  {1.0, 0.8, 0.3},
                                         {1.0, 1.0, 0.9}};
  Bytes palette(768);
  for (int i = 0; i < 255; ++i) {
    const double t = i / 254.0 * 6;
    const int k = std::min(5, static_cast<int>(t));
    const double f = t - k;
    for (int ch = 0; ch < 3; ++ch)
      palette[3 * i + ch] = Channel(kStops[k][ch] * (1 - f) + kStops[k + 1][ch] * f);
  }
  palette[765] = 255, palette[766] = 255, palette[767] = 255;  // stars and the label
  return palette;
}

Canvas Nebula() {
  Canvas c = NewCanvas(320, 200, 0);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const double u = x / 320.0, v = y / 200.0;
      double p = std::sin(u * 9 + std::sin(v * 5) * 1.5) + std::sin(v * 7 - u * 3) +
                 std::sin((u + v) * 6 + std::sin(u * 11) * 0.8) +
                 0.6 * std::sin(std::hypot(u - 0.62, v - 0.45) * 22);
      p = (p + 3.6) / 7.2;  // about 0 to 1
      const double glow = std::exp(-std::pow(std::hypot(u - 0.62, v - 0.45) * 2.6, 2));
      double t = std::fmin(1.0, std::fmax(0.0, p * 0.75 + glow * 0.45 - 0.1));
      Put(c, x, y, static_cast<uint8_t>(std::lround(t * 253.0 + Bayer(x, y) - 0.5)));
    }
  }
  RandomState = 99;
  for (int i = 0; i < 140; ++i) {
    const int y = Random() % 200;
    const int x = Random() % 320;
    Put(c, x, y, 255);
  }
  for (int i = 0; i < 6; ++i) {
    const int x = Random() % 300 + 10, y = Random() % 180 + 10;
    for (int d = -2; d <= 2; ++d) Put(c, x + d, y, 255), Put(c, x, y + d, 255);
  }
  Text(c, 6, 190, "NEBULA.GRF", 1, 255, 0);
  return c;
}

// INTERWIN.DAT: a tall window onto a night town, 160 pixels wide and 320 rows: it scrolls.
Canvas Interwin() {
  Canvas c = NewCanvas(160, 320, 0);
  const std::vector<uint8_t> night = {Shade(kBlue, 1), Shade(kBlue, 3), Shade(kViolet, 4),
                                      Shade(kMagenta, 5), Shade(kPink, 7)};
  for (int y = 0; y < 320; ++y)
    for (int x = 0; x < 160; ++x) Put(c, x, y, DitherStops(night, y / 300.0, x, y));
  RandomState = 3;
  for (int i = 0; i < 90; ++i) {
    const uint8_t colour = Shade(kGrey, 11 + Random() % 5);
    const int y = Random() % 200;
    const int x = Random() % 160;
    Put(c, x, y, colour);
  }
  Ball(c, 110, 52, 18, kYellow, 8, 15);
  Disc(c, 101, 46, 16, Shade(kBlue, 2));  // the moon's shadowed part
  // Houses with lit windows.
  RandomState = 11;
  for (int x0 = 0; x0 < 160;) {
    const int w = 18 + Random() % 18, top = 190 + Random() % 70;
    const int ramp = Random() % 2 ? kViolet : kBlue;
    FillRect(c, x0, top, w, 320 - top, Shade(ramp, 2));
    for (int wy = top + 6; wy < 312; wy += 12)
      for (int wx = x0 + 4; wx + 4 < x0 + w; wx += 8)
        FillRect(c, wx, wy, 4, 6, Random() % 3 ? Shade(kYellow, 13) : Shade(ramp, 1));
    x0 += w + 2;
  }
  // The window frame and its cross bars.
  for (int y = 0; y < 320; ++y)
    for (int x = 0; x < 160; ++x)
      if (x < 8 || x >= 152 || y < 8 || y >= 312 || (x >= 77 && x < 83) || (y >= 157 && y < 163))
        Put(c, x, y, DitherShade(kBrown, 6 + 4 * std::sin(x * 0.3 + y * 0.05), x, y));
  Text(c, 14, 14, "INTERWIN.DAT", 1, Shade(kGrey, 15), Shade(kBlue, 0));
  Text(c, 14, 172, "+ - SCROLL", 1, Shade(kGrey, 15), Shade(kBlue, 0));
  return c;
}

// TILES.DAT: sixteen numbered 32 x 32 tiles stacked into one 32-pixel-wide strip of 512 rows.
Canvas Tiles() {
  Canvas c = NewCanvas(32, 512, 0);
  for (int t = 0; t < 16; ++t) {
    const int y0 = 32 * t;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        uint8_t colour;
        switch (t % 8) {
          case 0:
            colour = (y % 8 == 7 || (x + (y / 8 % 2) * 8) % 16 == 15)
                         ? Shade(kGrey, 9)
                         : Shade(kRed, 6 + (x * 7 + y * 3) % 3);
            break;  // bricks
          case 1:
            colour =
                DitherShade(kGreen, 6 + 3 * std::sin(x * 1.7 + y * 0.4) + (32 - y) / 16.0, x, y);
            break;  // grass
          case 2:
            colour = DitherShade(kSky, 7 + 3 * std::sin(x * 0.4 + std::sin(y * 0.5) * 2), x, y);
            break;  // water
          case 3:
            colour = ((x / 8 + y / 8) % 2) ? Shade(kGrey, 13) : Shade(kGrey, 4);
            break;  // checks
          case 4:
            colour = DitherShade(kBrown, 7 + 2.5 * std::sin(y * 0.9 + std::sin(x * 0.3) * 3), x, y);
            break;  // wood
          case 5:
            colour = DitherShade(kYellow, 10 - std::hypot(x - 15.5, y - 15.5) / 3, x, y);
            break;  // glow
          case 6:
            colour = DitherShade(kViolet, 5 + 5 * ((x ^ y) & 8 ? 1 : 0.3), x, y);
            break;  // weave
          default:
            colour = DitherShade(kCyan, 4 + (x + y) / 6.0, x, y);
            break;  // ramp
        }
        if (t >= 8)
          colour = Shade((colour / 16 + 4) % 15, colour % 16);  // the second set recoloured
        Put(c, x, y0 + y, colour);
      }
    }
    const std::string number = std::to_string(t + 1);
    Text(c, 16 - TextWidth(number, 2) / 2, y0 + 11, number, 2, Shade(kGrey, 15), Shade(kGrey, 0));
  }
  return c;
}

// EMBLEM.SPK: a medal ringed with gems on a transparent ground, a full screen.
Canvas Emblem() {
  Canvas c = NewCanvas(320, 200, kBackground);
  const double cx = 160, cy = 96;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy, r = std::hypot(dx, dy);
      if (r < 70 && r > 62)
        Put(c, x, y, DitherShade(kYellow, 9 + 5 * std::sin(std::atan2(dy, dx) * 2 + 1), x, y));
      else if (r <= 62)
        Put(c, x, y,
            DitherShade(kBlue, 3 + 6 * (1 - r / 62) + 2 * std::sin(std::atan2(dy, dx) * 8), x, y));
    }
  }
  // A five-pointed star in the middle, one point up.
  for (int y = 36; y < 160; ++y) {
    for (int x = 100; x < 220; ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      const double a = std::atan2(dy, dx), r = std::hypot(dx, dy);
      const double spike = 20 + 26 * std::pow(std::fabs(std::cos(2.5 * a + 1.25 * kPi)), 3);
      if (r < spike) Put(c, x, y, DitherShade(kYellow, 7 + 8 * (1 - r / spike), x, y));
    }
  }
  for (int i = 0; i < 10; ++i) {
    const double a = i * 2 * kPi / 10 - kPi / 2;
    Ball(c, cx + 86 * std::cos(a), cy + 86 * std::sin(a) * 0.95, 9, (i % 2) ? kRed : kGreen, 3, 15);
  }
  Text(c, 160 - TextWidth("EMBLEM.SPK", 2) / 2, 186, "EMBLEM.SPK", 2, Shade(kGrey, 15),
       Shade(kGrey, 2));
  return c;
}

// ROBOTS.PCK: 64 sprites of 31 x 31 or less (robots, gems, numbered badges, hearts), colour 255
// transparent, no colour 254. Each sprite has its top offset.
struct Sprite {
  uint8_t Top;
  Canvas Art;  // 31 wide
};

Sprite MakeSprite(int i) {
  const int ramps[] = {kRed,  kOrange, kYellow, kLime,   kGreen,   kTeal,
                       kCyan, kSky,    kBlue,   kViolet, kMagenta, kPink};
  const int ramp = ramps[(i * 5) % 12];
  Sprite s;
  switch (i % 4) {
    case 0: {  // a little robot
      s.Top = 1;
      s.Art = NewCanvas(31, 31, kBackground);
      Canvas& c = s.Art;
      FillRect(c, 15, 0, 1, 4, Shade(kGrey, 9));
      Put(c, 15, 0, Shade(kRed, 14));
      BevelBox(c, 7, 4, 17, 12, ramp, 9);
      FillRect(c, 10, 8, 3, 3, Shade(kGrey, 15));
      FillRect(c, 18, 8, 3, 3, Shade(kGrey, 15));
      Put(c, 11 + (i / 4) % 2, 9, Shade(kBlue, 1));
      Put(c, 19 + (i / 4) % 2, 9, Shade(kBlue, 1));
      FillRect(c, 12, 13, 7, 1, Shade(kGrey, 3));
      BevelBox(c, 9, 17, 13, 9, kGrey, 8);
      FillRect(c, 13, 20, 5, 3, Shade(ramp, 12));
      FillRect(c, 5, 18, 3, 7, Shade(ramp, 7));
      FillRect(c, 23, 18, 3, 7, Shade(ramp, 7));
      FillRect(c, 10, 26, 4, 4, Shade(kGrey, 6));
      FillRect(c, 17, 26, 4, 4, Shade(kGrey, 6));
      break;
    }
    case 1: {  // a cut gem
      s.Top = 6;
      s.Art = NewCanvas(31, 21, kBackground);
      Canvas& c = s.Art;
      for (int y = 0; y < 21; ++y) {
        const int half = y < 6 ? 8 + y : 14 - (y - 6) * 14 / 15;
        for (int x = 15 - half; x <= 15 + half; ++x) {
          int shade = y < 6 ? 12 - (x < 15 ? 0 : 3) : ((x - 15) * 3 > (y - 6) * 2 ? 5 : 9);
          if (y == 0 || (y < 6 && (x == 15 - half || x == 15 + half))) shade = 14;
          Put(c, x, y, Shade(ramp, shade));
        }
      }
      Put(c, 11, 2, Shade(kGrey, 15));
      break;
    }
    case 2: {  // a numbered badge
      s.Top = 0;
      s.Art = NewCanvas(31, 31, kBackground);
      Canvas& c = s.Art;
      Ball(c, 15.5, 15.5, 15, ramp, 4, 14);
      Disc(c, 15.5, 15.5, 10.5, Shade(ramp, 3));
      const std::string number = std::to_string(i);
      Text(c, 16 - TextWidth(number, 2) / 2, 11, number, 2, Shade(kGrey, 15), Shade(ramp, 1));
      break;
    }
    default: {  // a heart
      s.Top = 2;
      s.Art = NewCanvas(31, 28, kBackground);
      Canvas& c = s.Art;
      for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 31; ++x) {
          const double u = (x - 15) / 12.5, v = (14.5 - y) / 12.5;
          const double f = std::pow(u * u + v * v - 1, 3) - u * u * v * v * v;
          if (f <= 0)
            Put(c, x, y,
                DitherShade(kPink - (i / 4) % 2 * 11, 13 - y / 3.0 - (x > 15 ? 2 : 0), x, y));
        }
      break;
    }
  }
  for (uint8_t& p : s.Art.Px) {
    if (p == 254) p = 253;  // colour 254 cannot be stored in a sprite
  }
  return s;
}

// The run-length record of a sprite: top offset, runs of "0xFE n" (n - 1 transparent pixels)
// each followed by its literal bytes, 0xFF at the end.
Bytes EncodePck(const Sprite& s) {
  Bytes out = {s.Top};
  const Bytes& p = s.Art.Px;
  size_t i = 0;
  while (i < p.size()) {
    size_t t = 0;
    while (i + t < p.size() && p[i + t] == kBackground && t < 254) ++t;
    size_t k = 0;
    while (i + t + k < p.size() && p[i + t + k] != kBackground) ++k;
    out.push_back(0xFE);
    out.push_back(static_cast<uint8_t>(t + 1));
    out.insert(out.end(), p.begin() + static_cast<long>(i + t),
               p.begin() + static_cast<long>(i + t + k));
    i += t + k;
  }
  out.push_back(0xFF);
  return out;
}

// The SPK stream of a 320-wide picture: words of transparent pairs (0xFFFF count) and literal
// pairs (0xFFFE count, bytes), 0xFFFD at the end.
Bytes EncodeSpk(const Canvas& c) {
  Bytes out;
  auto word = [&out](uint16_t w) {
    out.push_back(static_cast<uint8_t>(w & 0xFF));
    out.push_back(static_cast<uint8_t>(w >> 8));
  };
  const size_t pairs = c.Px.size() / 2;
  size_t i = 0;
  while (i < pairs) {
    const bool clear = c.Px[2 * i] == kBackground && c.Px[2 * i + 1] == kBackground;
    size_t n = 0;
    while (i + n < pairs && n < 0xFFFF &&
           (c.Px[2 * (i + n)] == kBackground && c.Px[2 * (i + n) + 1] == kBackground) == clear)
      ++n;
    word(clear ? 0xFFFF : 0xFFFE);
    word(static_cast<uint16_t>(n));
    if (!clear)
      out.insert(out.end(), c.Px.begin() + static_cast<long>(2 * i),
                 c.Px.begin() + static_cast<long>(2 * (i + n)));
    i += n;
  }
  word(0xFFFD);
  return out;
}

Bytes Obr(const Canvas& c) {
  Bytes out = {static_cast<uint8_t>(c.W >> 8), static_cast<uint8_t>(c.W),
               static_cast<uint8_t>(c.H >> 8), static_cast<uint8_t>(c.H)};
  out.insert(out.end(), c.Px.begin(), c.Px.end());
  return out;
}

Bytes Grf(const Canvas& c, const Bytes& palette) {
  Bytes out = {static_cast<uint8_t>((c.W - 1) >> 8), static_cast<uint8_t>(c.W - 1),
               static_cast<uint8_t>((c.H - 1) >> 8), static_cast<uint8_t>(c.H - 1), 0};
  out.insert(out.end(), palette.begin(), palette.end());
  out.insert(out.end(), c.Px.begin(), c.Px.end());
  return out;
}

void Le16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v)), b.push_back(static_cast<uint8_t>(v >> 8));
}
void Le32(Bytes& b, uint32_t v) {
  Le16(b, v & 0xFFFF), Le16(b, v >> 16);
}

// An 8-bit BMP with the 40-byte header, rows bottom up, each filled to a multiple of 4 bytes.
Bytes Bmp(const Canvas& c, const Bytes& palette) {
  const uint32_t row = (static_cast<uint32_t>(c.W) + 3) & ~3u;
  const uint32_t offset = 14 + 40 + 1024;
  Bytes b = {'B', 'M'};
  Le32(b, offset + row * c.H), Le32(b, 0), Le32(b, offset);
  Le32(b, 40), Le32(b, c.W), Le32(b, c.H), Le16(b, 1), Le16(b, 8), Le32(b, 0), Le32(b, row * c.H);
  Le32(b, 2835), Le32(b, 2835), Le32(b, 256), Le32(b, 0);
  for (int i = 0; i < 256; ++i) {
    b.push_back(palette[3 * i + 2]), b.push_back(palette[3 * i + 1]), b.push_back(palette[3 * i]);
    b.push_back(0);
  }
  for (int y = c.H - 1; y >= 0; --y) {
    b.insert(b.end(), c.Px.begin() + static_cast<long>(y) * c.W,
             c.Px.begin() + static_cast<long>(y + 1) * c.W);
    b.insert(b.end(), row - c.W, 0);
  }
  return b;
}

// convert.bmp: a house under a rainbow, 150 x 100 (rows of 150 bytes filled to 152). The name is
// short enough for the converter's output (convert.OBR, convert.GRF) to fit the 12 characters of a
// name that the viewer loads.
Canvas House() {
  Canvas c = NewCanvas(150, 100, 0);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 150; ++x) Put(c, x, y, DitherShade(kSky, 13 - y / 12.0, x, y));
  const int bands[] = {kRed, kOrange, kYellow, kGreen, kBlue, kViolet};
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 150; ++x) {
      const double r = std::hypot(x - 75.0, (y - 95.0) * 1.2);
      const int band = static_cast<int>((92 - r) / 5);
      if (band >= 0 && band < 6) Put(c, x, y, Shade(bands[band], 11));
    }
  FillRect(c, 0, 80, 150, 20, Shade(kGreen, 6));
  BevelBox(c, 50, 52, 50, 34, kSkin, 11);
  for (int y = 30; y < 52; ++y)
    for (int x = 44; x < 106; ++x)
      if (std::abs(x - 75) <= (y - 30) * 31 / 22) Put(c, x, y, Shade(kRed, 7 + (x < 75 ? 2 : 0)));
  BevelBox(c, 68, 66, 14, 20, kBrown, 7);
  BevelBox(c, 55, 60, 10, 10, kSky, 12);
  BevelBox(c, 85, 60, 10, 10, kSky, 12);
  Text(c, 4, 4, "CONVERT ME", 1, Shade(kGrey, 15), Shade(kBlue, 2));
  return c;
}

// ---------------------------------------------------------------------------------------------
// Files and the check through the loader.

bool WriteFile(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

bool WriteText(const std::string& path, const std::string& text) {
  return WriteFile(path, Bytes(text.begin(), text.end()));
}

int Failures = 0;
std::string OutputDirectory;
constexpr int kPckSprites = 64;  // two pages of the viewer: 60 and 4

void Fail(const std::string& what) {
  std::fprintf(stderr, "make-samples: %s\n", what.c_str());
  ++Failures;
}

// The pixels of sprite `index` of the image store, as decoded.
Bytes StoredPixels(uint16_t index) {
  const decoding::SpriteEntry& e = decoding::Store.Sprites[index];
  const uint8_t* start = decoding::Store.PixelPool + e.PixelOffset;
  return Bytes(start, start + static_cast<size_t>(e.Width) * e.Height);
}

// Loads `name` afresh and compares the sprites with the art they were made from.
void CheckLoad(const std::string& name, const std::vector<Sprite>& expected, int kind) {
  decoding::StartDecoding();
  decoding::SetBaseDirectory(OutputDirectory);
  const uint16_t result = decoding::LoadImage(name, decoding::kAllSprites);
  if (result == decoding::kLoadFailed) return Fail(name + ": the loader refuses it");
  if (decoding::Store.FileKind != kind) return Fail(name + ": loaded as the wrong kind");
  if (decoding::Store.SpriteCount != expected.size())
    return Fail(name + ": " + std::to_string(decoding::Store.SpriteCount) + " sprites, not " +
                std::to_string(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    const decoding::SpriteEntry& e = decoding::Store.Sprites[i];
    const Canvas& art = expected[i].Art;
    if (e.Width != art.W || e.Height != art.H || e.TopOffset != expected[i].Top)
      return Fail(name + ": sprite " + std::to_string(i) + " has the wrong size or offset");
    if (StoredPixels(static_cast<uint16_t>(i)) != art.Px)
      return Fail(name + ": sprite " + std::to_string(i) + " decodes to other pixels");
  }
}

}  // namespace

int main(int argc, char** argv) {
  machine::PrepareProcess();
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-samples DIRECTORY\n");
    return 2;
  }
  OutputDirectory = argv[1];
  mkdir(OutputDirectory.c_str(), 0777);  // an existing directory is fine

  const Bytes paleta1 = MakePalette(0, 0.0, {0.06, 0.09, 0.19});
  const Bytes paleta2 = MakePalette(150, 0.35, {0.17, 0.06, 0.13});
  const Bytes nebula_palette = NebulaPalette();
  const Canvas sunset = Sunset(), nebula = Nebula(), robot = Robot(), interwin = Interwin(),
               tiles = Tiles(), emblem = Emblem(), house = House();
  std::vector<Sprite> robots;
  Bytes pck, tab;
  for (int i = 0; i < kPckSprites; ++i) {
    robots.push_back(MakeSprite(i));
    if (pck.size() > 0xFFFF) Fail("ROBOTS.PCK: a sprite starts beyond what its TAB can hold");
    Le16(tab, static_cast<uint32_t>(pck.size()));
    const Bytes record = EncodePck(robots.back());
    pck.insert(pck.end(), record.begin(), record.end());
  }

  const struct {
    const char* Name;
    Bytes Content;
  } files[] = {
      {"paleta1.pal", Bytes()},
      {"paleta2.pal", Bytes()},
      {"SUNSET.SCR", sunset.Px},
      {"NEBULA.GRF", Grf(nebula, nebula_palette)},
      {"ROBOT.OBR", Obr(robot)},
      {"INTERWIN.DAT", interwin.Px},
      {"TILES.DAT", tiles.Px},
      {"EMBLEM.SPK", EncodeSpk(emblem)},
      {"ROBOTS.PCK", pck},
      {"ROBOTS.TAB", tab},
      {"convert.bmp", Bmp(house, paleta1)},
  };
  for (const auto& f : files) {
    const std::string path = OutputDirectory + "/" + f.Name;
    bool ok;
    if (std::strcmp(f.Name, "paleta1.pal") == 0) {
      ok = WriteText(path, JascPal(paleta1));
    } else if (std::strcmp(f.Name, "paleta2.pal") == 0) {
      ok = WriteText(path, JascPal(paleta2));
    } else {
      ok = WriteFile(path, f.Content);
    }
    if (!ok) Fail(std::string("cannot write ") + path);
  }

  // Every picture decodes, through the viewer's loader, to the art it was made from.
  CheckLoad("SUNSET.SCR", {{0, sunset}}, decoding::kKindScr);
  CheckLoad("ROBOT.OBR", {{0, robot}}, decoding::kKindObr);
  CheckLoad("INTERWIN.DAT", {{0, interwin}}, decoding::kKindDat);
  CheckLoad("TILES.DAT", {{0, tiles}}, decoding::kKindDat);
  CheckLoad("EMBLEM.SPK", {{0, emblem}}, decoding::kKindSpk);
  CheckLoad("ROBOTS.PCK", robots, decoding::kKindPck);
  if (decoding::Store.TabEntryCount != kPckSprites) Fail("ROBOTS.TAB: wrong number of entries");
  CheckLoad("NEBULA.GRF", {{0, nebula}}, decoding::kKindGrf);
  if (!decoding::State.PaletteFromPicture) Fail("NEBULA.GRF: its palette was not taken");
  for (int i = 0; i < 768; ++i) {
    if (decoding::Store.Palette[i] != nebula_palette[i] >> 2) {
      Fail("NEBULA.GRF: its palette decodes to other colours");
      break;
    }
  }
  decoding::StartDecoding();  // closes the file that the last check held

  if (Failures != 0) return 1;
  std::printf("make-samples: wrote and checked the demo set in %s\n", OutputDirectory.c_str());
  return 0;
}
