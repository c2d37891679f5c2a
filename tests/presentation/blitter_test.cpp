// SPDX-License-Identifier: GPL-3.0-or-later
// The blitter: rejection, clipping, anchors, TopOffset, FirstRow and transparency, checked pixel by
// pixel over the whole frame against the rectangle each case should cover.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "app/program_state.h"
#include "decoding/image_store.h"
#include "presentation/frame.h"

namespace {

using presentation::FrameBuffer;
using presentation::kScreenHeight;
using presentation::kScreenWidth;

constexpr uint8_t kBackground = 250;

// Pixel of stored row r, column c: never the background and never 255.
uint8_t Pattern(uint32_t r, uint32_t c) {
  return static_cast<uint8_t>((r * 7 + c * 3) % 249);
}

// Puts one sprite at index `SpriteCount` with its pixels at `offset`, filled with Pattern.
uint16_t AddSprite(uint16_t width, uint16_t height, uint16_t top = 0, uint16_t first = 0,
                   uint32_t offset = 0) {
  decoding::ImageStore& s = decoding::Store;
  const uint16_t index = s.SpriteCount++;
  s.Sprites[index] = {width, height, offset, top, first};
  for (uint32_t r = 0; r < height; ++r) {
    for (uint32_t c = 0; c < width; ++c) {
      const uint64_t at = offset + uint64_t{r} * width + c;
      if (at < decoding::kPixelPoolSize) s.PixelPool[at] = Pattern(r, c);
    }
  }
  return index;
}

class Blitter : public ::testing::Test {
 protected:
  void SetUp() override {
    app::ResetProgramState();
    presentation::ClearFrame(kBackground);
  }
};

// Expects the sprite's stored rows from `first` and columns from 0 in the rectangle at (left, top)
// of `cols` x `rows`, and the background everywhere else.
void ExpectDrawn(int left, int top, int cols, int rows, uint32_t first) {
  int wrong = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const bool inside = x >= left && x < left + cols && y >= top && y < top + rows;
      const uint8_t want =
          inside ? Pattern(first + static_cast<uint32_t>(y - top), static_cast<uint32_t>(x - left))
                 : kBackground;
      if (FrameBuffer[y * kScreenWidth + x] != want && wrong++ < 5) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is "
                      << int{FrameBuffer[y * kScreenWidth + x]} << ", want " << int{want};
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

struct DrawCase {
  const char* name;
  uint16_t width, height, top_offset, first_row;
  int32_t x, y;
  uint8_t horizontal, vertical;
  int left, top, cols, rows;  // expected rectangle; cols 0 when nothing is drawn
  uint32_t first;             // stored row shown on the rectangle's top row
};

void PrintTo(const DrawCase& c, std::ostream* os) {
  *os << c.name;
}

const DrawCase kDrawCases[] = {
    {"origin", 10, 6, 0, 0, 0, 0, 0, 0, 0, 0, 10, 6, 0},
    {"right edge keeps 5 columns", 10, 4, 0, 0, 315, 20, 0, 0, 315, 20, 5, 4, 0},
    {"x 319 keeps 1 column", 10, 4, 0, 0, 319, 20, 0, 0, 319, 20, 1, 4, 0},
    {"x 320 rejected", 10, 4, 0, 0, 320, 20, 0, 0, 0, 0, 0, 0, 0},
    {"x -1 rejected", 300, 150, 0, 0, -1, 10, 0, 0, 0, 0, 0, 0, 0},
    {"y -1 rejected", 300, 150, 0, 0, 10, -1, 0, 0, 0, 0, 0, 0, 0},
    {"y 200 rejected", 4, 4, 0, 0, 10, 200, 0, 0, 0, 0, 0, 0, 0},
    {"bottom edge keeps rows 0 to 4", 6, 10, 0, 0, 40, 195, 0, 0, 40, 195, 6, 5, 0},
    {"bottom-right corner", 6, 10, 0, 0, 317, 199, 0, 0, 317, 199, 3, 1, 0},
    {"centre anchor, width 5", 5, 3, 0, 0, 10, 20, 1, 0, 8, 20, 5, 3, 0},
    {"end anchor, width 5", 5, 3, 0, 0, 10, 20, 2, 0, 5, 20, 5, 3, 0},
    {"centre anchor, height 5", 3, 5, 0, 0, 20, 10, 0, 1, 20, 8, 3, 5, 0},
    {"end anchor, height 5", 3, 5, 0, 0, 20, 10, 0, 2, 20, 5, 3, 5, 0},
    {"centre anchor off the left edge", 30, 3, 0, 0, 10, 20, 1, 0, 0, 0, 0, 0, 0},
    {"unknown anchor codes count as 0", 4, 4, 0, 0, 30, 40, 7, 255, 30, 40, 4, 4, 0},
    {"TopOffset moves down", 4, 4, 3, 0, 30, 40, 0, 0, 30, 43, 4, 4, 0},
    {"TopOffset past the bottom", 4, 10, 3, 0, 30, 198, 0, 0, 0, 0, 0, 0, 0},
    {"TopOffset then end anchor", 4, 10, 3, 0, 30, 198, 0, 2, 30, 191, 4, 9, 0},
    {"TopOffset then centre anchor", 4, 10, 3, 0, 30, 100, 0, 1, 30, 98, 4, 10, 0},
    {"FirstRow 2 of a tall sprite", 8, 250, 0, 2, 0, 0, 0, 0, 0, 0, 8, 200, 2},
    {"FirstRow leaves 3 stored rows", 8, 10, 0, 7, 50, 50, 0, 0, 50, 50, 8, 3, 7},
    {"FirstRow at Height draws nothing", 8, 10, 0, 10, 50, 50, 0, 0, 0, 0, 0, 0, 0},
    {"wide sprite clipped to the screen", 1000, 3, 0, 0, 0, 10, 0, 0, 0, 10, 320, 3, 0},
    {"full screen", 320, 200, 0, 0, 0, 0, 0, 0, 0, 0, 320, 200, 0},
    {"width 0", 0, 10, 0, 0, 10, 10, 0, 0, 0, 0, 0, 0, 0},
    {"height 0", 10, 0, 0, 0, 10, 10, 0, 0, 0, 0, 0, 0, 0},
    {"x far left wraps nowhere", 5, 5, 0, 0, INT32_MIN + 2, 10, 2, 0, 0, 0, 0, 0, 0},
    {"y far down wraps nowhere", 5, 5, 65535, 0, 10, INT32_MAX - 1, 0, 2, 0, 0, 0, 0, 0},
};

class DrawSpriteCases : public Blitter, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(DrawSpriteCases, CoversExactlyItsRectangle) {
  const DrawCase& c = GetParam();
  for (bool transparent : {false, true}) {
    SCOPED_TRACE(transparent ? "transparent" : "opaque");
    presentation::ClearFrame(kBackground);
    decoding::Store.SpriteCount = 0;
    const uint16_t index = AddSprite(c.width, c.height, c.top_offset, c.first_row);
    presentation::DrawSprite(index, c.x, c.y, c.horizontal, c.vertical, transparent);
    ExpectDrawn(c.left, c.top, c.cols, c.rows, c.first);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, DrawSpriteCases, ::testing::ValuesIn(kDrawCases),
                         [](const auto& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p) {
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

TEST_F(Blitter, IndexOutsideTheDirectoryDrawsNothing) {
  AddSprite(10, 10);
  decoding::Store.SpriteCount = 0;
  presentation::DrawSprite(0, 0, 0, 0, 0, false);
  ExpectDrawn(0, 0, 0, 0, 0);
  decoding::Store.SpriteCount = 1;
  presentation::DrawSprite(1, 0, 0, 0, 0, false);  // index == SpriteCount
  ExpectDrawn(0, 0, 0, 0, 0);
  decoding::Store.SpriteCount = 300;  // corrupt count: the directory still ends at 256
  presentation::DrawSprite(256, 0, 0, 0, 0, false);
  ExpectDrawn(0, 0, 0, 0, 0);
}

TEST_F(Blitter, ResetSpritesEmptiesOnlyTheDirectory) {
  AddSprite(4, 4);
  decoding::Store.Palette[5] = 17;
  presentation::ResetSprites();
  EXPECT_EQ(decoding::Store.SpriteCount, 0);
  EXPECT_EQ(decoding::Store.Sprites[0].Width, 4);
  EXPECT_EQ(decoding::Store.Palette[5], 17);
  presentation::DrawSprite(0, 0, 0, 0, 0, false);
  ExpectDrawn(0, 0, 0, 0, 0);
}

TEST_F(Blitter, SecondSpriteReadsFromItsOwnOffset) {
  AddSprite(3, 3, 0, 0, 0);
  const uint16_t second = AddSprite(6, 2, 0, 0, 9);
  presentation::DrawSprite(second, 100, 100, 0, 0, false);
  ExpectDrawn(100, 100, 6, 2, 0);
}

TEST_F(Blitter, TransparentModeSkipsColour255Only) {
  // A 4 x 3 sprite whose 255 pixels lie on a diagonal, drawn clipped to 3 columns.
  decoding::Store.Sprites[0] = {4, 3, 0, 0, 0};
  decoding::Store.SpriteCount = 1;
  const uint8_t pixels[12] = {255, 1, 2, 3, 4, 255, 6, 7, 8, 9, 255, 11};
  std::memcpy(decoding::Store.PixelPool, pixels, sizeof pixels);

  presentation::DrawSprite(0, 317, 0, 0, 0, true);
  const uint8_t transparent_rows[3][3] = {
      {kBackground, 1, 2}, {4, kBackground, 6}, {8, 9, kBackground}};
  presentation::DrawSprite(0, 317, 10, 0, 0, false);
  const uint8_t opaque_rows[3][3] = {{255, 1, 2}, {4, 255, 6}, {8, 9, 255}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(FrameBuffer[r * kScreenWidth + 317 + c], transparent_rows[r][c]) << r << "," << c;
      EXPECT_EQ(FrameBuffer[(10 + r) * kScreenWidth + 317 + c], opaque_rows[r][c]) << r << "," << c;
    }
  }
  EXPECT_EQ(FrameBuffer[3 * kScreenWidth + 317], kBackground);  // nothing below the sprite
}

TEST_F(Blitter, TransparentRowsWithEveryMixOfSkippedPixels) {
  // 8 rows of 32 groups of 8 pixels and a tail of 3: group g of row r skips the pixels whose bit is
  // set in r * 32 + g, so every pattern of 255s within 8 neighbours appears once.
  const uint16_t width = 259, height = 8;
  decoding::Store.Sprites[0] = {width, height, 0, 0, 0};
  decoding::Store.SpriteCount = 1;
  for (uint32_t r = 0; r < height; ++r) {
    for (uint32_t c = 0; c < width; ++c) {
      const uint32_t mask = (r * 32 + c / 8) & 0xFF;
      decoding::Store.PixelPool[r * width + c] =
          (mask >> (c % 8)) & 1 ? 255 : static_cast<uint8_t>(c % 250);
    }
  }
  for (uint32_t i = 0; i < presentation::kFrameSize; ++i) {
    FrameBuffer[i] = static_cast<uint8_t>(i % 251);
  }
  presentation::DrawSprite(0, 3, 5, 0, 0, true);
  int wrong = 0;
  for (uint32_t y = 0; y < kScreenHeight; ++y) {
    for (uint32_t x = 0; x < kScreenWidth; ++x) {
      const uint32_t at = y * kScreenWidth + x;
      uint8_t want = static_cast<uint8_t>(at % 251);
      if (x >= 3 && x < 3u + width && y >= 5 && y < 5u + height) {
        const uint8_t pixel = decoding::Store.PixelPool[(y - 5) * width + (x - 3)];
        if (pixel != 255) want = pixel;
      }
      if (FrameBuffer[at] != want && wrong++ < 5) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(Blitter, NeverReadsPastThePool) {
  // Rows that would run past the end of the pool are not drawn: here 2 of 5 rows fit.
  const uint32_t offset = decoding::kPixelPoolSize - 25;
  const uint16_t index = AddSprite(10, 5, 0, 0, offset);
  presentation::DrawSprite(index, 0, 0, 0, 0, false);
  ExpectDrawn(0, 0, 10, 2, 0);

  presentation::ClearFrame(kBackground);
  decoding::Store.Sprites[index] = {10, 5, UINT32_MAX - 3, 0, 0};  // offset beyond the pool
  presentation::DrawSprite(index, 0, 0, 0, 0, true);
  // FirstRow x Width beyond the pool, though a 32-bit sum would wrap back to offset 100.
  decoding::Store.Sprites[index] = {65535, 65535, 131171, 0, 65534};
  presentation::DrawSprite(index, 0, 0, 0, 0, false);
  ExpectDrawn(0, 0, 0, 0, 0);
}

TEST_F(Blitter, ClearFrameFillsEveryByte) {
  for (int colour : {0, 255, 17}) {
    presentation::ClearFrame(static_cast<uint8_t>(colour));
    int other = 0;
    for (uint32_t i = 0; i < presentation::kFrameSize; ++i) other += FrameBuffer[i] != colour;
    EXPECT_EQ(other, 0) << colour;
  }
}

}  // namespace
