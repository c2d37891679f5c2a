// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor's arithmetic: the 4:3 letterbox, the integer pre-scale, the first window size.
#include "host/screen_geometry.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Tables of worked sizes and one sweep over window sizes pin down how a 320x200 screen is placed
// in a window. LetterboxRect gives the 4:3 rectangle, PreScaleFactor takes that rectangle and
// picks the whole-number enlargement, and ScreenPixelAt goes back from an output pixel to a screen
// pixel. The first window size and the bound on the drawable's side are checked on their own.
TEST(ScreenGeometry, LetterboxRectOfKnownSizes) {
  // The side that does not fill the window is rounded to the nearest pixel: 640x400 gives 400 * 4
  // / 3 = 533.3, so 533 wide with (640 - 533) / 2 = 53 to the left, while 321x200 gives 266.7, so
  // 267. A zero or negative side gives an all-zero rectangle.
  const struct {
    int width, height;
    host::ScreenRect rect;
  } cases[] = {
      {1280, 960, {0, 0, 1280, 960}},
      {1920, 1080, {240, 0, 1440, 1080}},
      {1280, 1024, {0, 32, 1280, 960}},
      {640, 400, {53, 0, 533, 400}},
      {321, 200, {27, 0, 267, 200}},
      {1, 1, {0, 0, 1, 1}},
      {0, 0, {0, 0, 0, 0}},
      {-5, 100, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const host::ScreenRect r = host::LetterboxRect(c.width, c.height);
    EXPECT_EQ(r.X, c.rect.X) << c.width << "x" << c.height;
    EXPECT_EQ(r.Y, c.rect.Y) << c.width << "x" << c.height;
    EXPECT_EQ(r.W, c.rect.W) << c.width << "x" << c.height;
    EXPECT_EQ(r.H, c.rect.H) << c.width << "x" << c.height;
  }
}

// For every window size: the picture is 4:3 to the pixel, fills one direction, is centred; the
// pre-scaled screen covers it (so the smoothing only shrinks) with the smallest such factor.
TEST(ScreenGeometry, EveryWindowSizeGetsACentredCoveredLetterbox) {
  for (int width = 50; width <= 4000; width += 7) {
    for (int height = 50; height <= 3000; height += 11) {
      const host::ScreenRect r = host::LetterboxRect(width, height);
      ASSERT_TRUE(r.W == width || r.H == height) << width << "x" << height;
      ASSERT_LE(r.W, width);
      ASSERT_LE(r.H, height);
      // Whole pixels can rarely be exactly 4:3. One pixel of height changes this difference by 4
      // and one of width by 3, so the bound allows an error of one pixel.
      ASSERT_LE(std::abs(r.W * 3 - r.H * 4), 4) << width << "x" << height;
      // An odd remainder cannot be split evenly: at 640x400, 2 * 53 + 533 = 639, one short of the
      // width.
      ASSERT_LE(std::abs(2 * r.X + r.W - width), 1);
      ASSERT_LE(std::abs(2 * r.Y + r.H - height), 1);
      const int s = host::PreScaleFactor(r);
      ASSERT_GE(s, 1);
      ASSERT_LE(s, host::kMaxPreScale);
      // At the largest factor the picture may outgrow the pre-scaled screen, so coverage is
      // required only below it.
      if (s < host::kMaxPreScale) {
        ASSERT_GE(320 * s, r.W) << width << "x" << height;
        ASSERT_GE(200 * s, r.H) << width << "x" << height;
      }
      // One factor less must leave a side uncovered, which proves that the factor is the smallest
      // that works.
      if (s > 1) {
        ASSERT_TRUE(320 * (s - 1) < r.W || 200 * (s - 1) < r.H);
      }
    }
  }
}

// The side that needs more decides: 1280x960 needs 4 across but 960 / 200 = 4.8 down, so 5. For
// 5120x3840 the sides would ask for 16 and 20, and the cap holds it at 8; an empty rectangle still
// gets 1.
TEST(ScreenGeometry, PreScaleOfKnownRects) {
  const struct {
    host::ScreenRect rect;
    int factor;
  } cases[] = {
      {{0, 0, 1280, 960}, 5}, {{0, 0, 1440, 1080}, 6}, {{0, 0, 320, 240}, 2}, {{0, 0, 320, 200}, 1},
      {{0, 0, 100, 75}, 1},   {{0, 0, 5120, 3840}, 8}, {{0, 0, 0, 0}, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(host::PreScaleFactor(c.rect), c.factor) << c.rect.W;
}

// The window needs some spare room: 1024x768 still takes 960x720, but one row less drops it to
// 640x480. The smallest size is given even where it does not fit (300x200), and a desktop of 0x0
// gets 960x720.
TEST(ScreenGeometry, InitialWindowFitsTheDesktop) {
  const struct {
    int usable_width, usable_height, width, height;
  } cases[] = {
      {1920, 1050, 1280, 960}, {2560, 1400, 1280, 960}, {1280, 1024, 960, 720},
      {1024, 768, 960, 720},   {1024, 767, 640, 480},   {800, 600, 640, 480},
      {300, 200, 320, 240},    {0, 0, 960, 720},
  };
  for (const auto& c : cases) {
    int width = 0, height = 0;
    host::InitialWindowSize(c.usable_width, c.usable_height, &width, &height);
    EXPECT_EQ(width, c.width) << c.usable_width << "x" << c.usable_height;
    EXPECT_EQ(height, c.height) << c.usable_width << "x" << c.usable_height;
  }
}

}  // namespace

TEST(ScreenGeometry, ScreenPixelUnderAnOutputPixel) {
  const host::ScreenRect rect = host::LetterboxRect(1200, 700);  // {133, 0, 933, 700}
  // The right and bottom edges are exclusive: the last column is 133 + 933 - 1 = 1065. Inside, the
  // offset is scaled and rounded down, so x = 600 gives 467 * 320 / 933 = 160.
  const struct {
    int x, y;
    bool inside;
    int sx, sy;
  } cases[] = {
      {133, 0, true, 0, 0},    {1065, 699, true, 319, 199}, {132, 10, false, 0, 0},
      {1066, 10, false, 0, 0}, {600, 700, false, 0, 0},     {600, 350, true, 160, 100},
      {-1, -1, false, 0, 0},
  };
  for (const auto& c : cases) {
    int sx = -1, sy = -1;
    EXPECT_EQ(host::ScreenPixelAt(rect, c.x, c.y, &sx, &sy), c.inside) << c.x << "," << c.y;
    if (c.inside) {
      EXPECT_EQ(sx, c.sx) << c.x << "," << c.y;
      EXPECT_EQ(sy, c.sy) << c.x << "," << c.y;
    }
  }
  int sx, sy;
  // An empty rectangle contains no pixel, not even its own corner at 0, 0.
  EXPECT_FALSE(host::ScreenPixelAt(host::LetterboxRect(0, 0), 0, 0, &sx, &sy));
}

TEST(ScreenGeometry, DrawableBoundIsTheSmallerOfTheRenderersAnd8192) {
  EXPECT_EQ(host::MaxDrawableSide(16384), 8192);
  EXPECT_EQ(host::MaxDrawableSide(4096), 4096);
  EXPECT_EQ(host::MaxDrawableSide(0), 8192);  // the renderer names no bound
  EXPECT_EQ(host::MaxDrawableSide(-1), 8192);
}
