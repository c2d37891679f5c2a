// SPDX-License-Identifier: GPL-3.0-or-later
// The decoders of the six kinds: layouts, sizes, failures, what a failure leaves, the pool limit.
#include <string>

#include "decoding_fixture.h"

namespace decoding_test {
namespace {

using decoding::LoadImage;
using decoding::Store;

constexpr uint16_t kFailed = decoding::kLoadFailed;
constexpr uint32_t kPool = decoding::kPixelPoolSize;

// The file stores each size less one, high byte first, so a width of 320 is passed as 319. These 5
// bytes and the 768 palette bytes put the first pixel at 773, the offset used in the raw cases.
Bytes GrfHeader(uint16_t width_less_one, uint16_t height_less_one) {
  return Concat({Be16(width_less_one), Be16(height_less_one), {0x00}});
}
Bytes ObrHeader(uint16_t width, uint16_t height) {
  return Concat({Be16(width), Be16(height)});
}

// Makes the next sprite start at pool offset `start` (a stand-in for earlier loads).
void NextSpriteAt(uint32_t start) {
  // A sprite of no rows takes up 1 * 0 = 0 pixels, so the next one is placed at `start` itself and
  // gets index 1.
  Store.SpriteCount = 1;
  Store.Sprites[0] = {1, 0, start, 0, 0};  // 1 x 0 pixels at `start`
}

struct RawCase {
  const char* what;
  const char* name;
  Bytes bytes;
  uint16_t result;
  uint16_t width, height;
  size_t pixels_from;  // where the sprite's pixels start in the file
};

TEST_F(DecodingTest, RawKindsReadTheirLayout) {
  const Bytes screen = Ramp(64000);
  // 255 x 257 is 65,535 pixels and still loads; 256 x 256 is 65,536 and must fail, although two
  // copies of this ramp supply more than enough bytes.
  const Bytes big = Ramp(65535);
  const RawCase cases[] = {
      {"SCR of 64,000", "A.SCR", screen, 0, 320, 200, 0},
      {"SCR of 64,100: the tail is ignored", "A.SCR", Concat({screen, Ramp(100, 7)}), 0, 320, 200,
       0},
      {"SCR of 63,999", "A.SCR", Ramp(63999), kFailed, 320, 200, 0},
      {"OBR 32 x 16", "A.OBR", Concat({ObrHeader(32, 16), Ramp(512)}), 0, 32, 16, 4},
      {"OBR 255 x 257", "A.OBR", Concat({ObrHeader(255, 257), big}), 0, 255, 257, 4},
      {"OBR 256 x 256", "A.OBR", Concat({ObrHeader(256, 256), big, big}), kFailed, 256, 256, 4},
      {"OBR one pixel short", "A.OBR", Concat({ObrHeader(32, 16), Ramp(511)}), kFailed, 32, 16, 4},
      {"OBR short header", "A.OBR", {0x00, 0x20, 0x00}, kFailed, 0, 0, 0},
      {"OBR 0 x 5", "A.OBR", ObrHeader(0, 5), 0, 0, 5, 4},
      {"GRF 320 x 200", "A.GRF", Concat({GrfHeader(319, 199), Bytes(768, 8), screen}), 0, 320, 200,
       773},
      {"GRF width 65535 + 1 = 0", "A.GRF", Concat({GrfHeader(0xFFFF, 9), Bytes(768, 8)}), 0, 0, 10,
       773},
      {"GRF 256 x 256", "A.GRF", Concat({GrfHeader(255, 255), Bytes(768, 8), big, big}), kFailed,
       256, 256, 773},
      {"GRF short header", "A.GRF", {0x00, 0x01, 0x00, 0x01}, kFailed, 0, 0, 0},
      {"DAT 4,096", "A.DAT", Ramp(4096), 0, 32, 128, 0},
      {"DAT empty", "A.DAT", {}, 0, 32, 0, 0},
      {"DAT 4,100: whole rows read", "A.DAT", Ramp(4100), kFailed, 32, 128, 0},
      {"DAT special width 16", "DETBLOB.DAT", Ramp(48), 0, 16, 3, 0},
  };
  for (const RawCase& c : cases) {
    // Several cases reuse one file name, so each needs its own reset: a file still held would be
    // read on from where the previous case stopped, and old pixels would spoil the zero check
    // below.
    SetUp();
    Write(c.name, c.bytes);
    EXPECT_EQ(LoadImage(c.name, decoding::kAllSprites), c.result) << c.what;
    EXPECT_EQ(Store.SpriteCount, 1) << c.what;  // a failed sprite keeps its entry
    EXPECT_EQ(Sprite(0).Width, c.width) << c.what;
    EXPECT_EQ(Sprite(0).Height, c.height) << c.what;
    EXPECT_EQ(Sprite(0).PixelOffset, 0u) << c.what;
    if (c.result == 0) {
      const size_t n = size_t{c.width} * c.height;
      EXPECT_EQ(Pixels(0),
                Bytes(c.bytes.begin() + c.pixels_from, c.bytes.begin() + c.pixels_from + n))
          << c.what;
      // The reset left the pool zero, so a stray read shows. In the 64,100-byte SCR case the tail
      // begins 7, 8, 9, and a decoder that copied it would put those at 64,000.
      EXPECT_EQ(Pool(n, 100), Bytes(100, 0)) << c.what;  // nothing read beyond the picture
    }
    TearDown();
  }
}

TEST_F(DecodingTest, GrfPaletteIsScaledOnceTheHeaderAndPaletteArrive) {
  Bytes palette = Ramp(768, 0);
  // The largest input and the two values on either side of a step: 255 >> 2 = 63, 3 >> 2 = 0 and 4
  // >> 2 = 1.
  palette[0] = 255;
  palette[1] = 3;
  palette[2] = 4;
  Write("A.GRF", Concat({GrfHeader(1, 0), palette, {5, 6}}));
  ASSERT_EQ(LoadImage("A.GRF", decoding::kAllSprites), 0);
  EXPECT_TRUE(decoding::State.PaletteFromPicture);
  for (size_t i = 0; i < 768; ++i) ASSERT_EQ(Store.Palette[i], palette[i] >> 2) << i;
  EXPECT_EQ(Bytes(Store.Palette, Store.Palette + 3), (Bytes{63, 0, 1}));

  // A short palette is left as read, unscaled, and the flag unchanged.
  SetUp();
  // A marker just past the 700 palette bytes that the file supplies. It must survive the short
  // read, and entry 699 must stay 200 rather than the scaled 50.
  Store.Palette[700] = 77;
  Write("B.GRF", Concat({GrfHeader(1, 0), Bytes(700, 200)}));
  EXPECT_EQ(LoadImage("B.GRF", decoding::kAllSprites), kFailed);
  EXPECT_FALSE(decoding::State.PaletteFromPicture);
  EXPECT_EQ(Store.Palette[699], 200);
  EXPECT_EQ(Store.Palette[700], 77);

  // Pixels that fall short come after the palette: it is in place, scaled, and flagged.
  SetUp();
  // The 2 x 1 picture needs two pixel bytes and gets one, so the load fails only after 200 >> 2 =
  // 50 has been stored.
  Write("C.GRF", Concat({GrfHeader(1, 0), Bytes(768, 200), {5}}));
  EXPECT_EQ(LoadImage("C.GRF", decoding::kAllSprites), kFailed);
  EXPECT_TRUE(decoding::State.PaletteFromPicture);
  EXPECT_EQ(Store.Palette[767], 50);
}

TEST_F(DecodingTest, DatWidthZeroFailsWithoutDividing) {
  Write("A.DAT", Ramp(64));
  // The height of a DAT is its length divided by the tile width, so 0 must be caught before the
  // division. LoadImage takes the width from the name, so the test passes it directly here.
  EXPECT_EQ(decoding::LoadImageFile("A.DAT", decoding::kKindDat, 0), kFailed);
  EXPECT_EQ(Store.SpriteCount, 1);
  EXPECT_EQ(Sprite(0).Width, 0);
  EXPECT_EQ(Sprite(0).Height, 0);
}

TEST_F(DecodingTest, SpritesStackInThePoolWithoutAReset) {
  Write("A.DAT", Ramp(320, 1));
  Write("B.DAT", Ramp(64, 50));
  ASSERT_EQ(LoadImage("A.DAT", decoding::kAllSprites), 0);
  ASSERT_EQ(LoadImage("B.DAT", decoding::kAllSprites), 1);
  EXPECT_EQ(Sprite(1).PixelOffset, 320u);
  EXPECT_EQ(Pixels(1), Ramp(64, 50));
  // After a reset the next sprite starts at 0 again, over the old pixels.
  Reset();
  Write("C.OBR", Concat({ObrHeader(2, 2), {9, 9, 9, 9}}));
  ASSERT_EQ(LoadImage("C.OBR", decoding::kAllSprites), 0);
  EXPECT_EQ(Sprite(0).PixelOffset, 0u);
  // The 2 x 2 picture covers four bytes; the 5 and 6 are left from A.DAT, whose ramp began at 1.
  // Setting the count to 0 therefore does not clear the pool.
  EXPECT_EQ(Pool(0, 6), (Bytes{9, 9, 9, 9, 5, 6}));

  // Offsets are 32-bit sums of 16-bit sizes: two 320 x 250 SPK sprites put a third at 160,000.
  decoding::StartDecoding();
  // StartDecoding empties the base directory as well, so it has to be set again before the next
  // load.
  decoding::SetBaseDirectory(dir_.Path());
  // Counts are in words of two pixels: 40,000 words are 80,000 pixels, or 250 rows of 320. Each
  // load of the same name goes on in the held file with the next record.
  Write("T.SPK", Concat({SpkTransparent(40000), SpkEnd(), SpkTransparent(40000), SpkEnd(),
                         SpkTransparent(1), SpkEnd()}));
  for (uint16_t i = 0; i < 3; ++i) ASSERT_EQ(LoadImage("T.SPK", decoding::kAllSprites), i);
  EXPECT_EQ(Sprite(1).Height, 250);
  // Kept in 16 bits, this offset would come out as 160,000 - 2 * 65,536 = 28,928.
  EXPECT_EQ(Sprite(2).PixelOffset, 160000u);
}

struct RunCase {
  const char* what;
  Bytes bytes;
  Bytes pixels;  // pool bytes from 0 on
  uint16_t height;
  uint16_t top;
  uint16_t result;
};

TEST_F(DecodingTest, SpkRuns) {
  const Bytes row = Ramp(320, 1);
  // In the first case FFFF with count 2 gives four pixels of 255, FFFE with count 1 copies one
  // word, 41 42, and FFFD ends the sprite. Six pixels make no whole row of 320, so the height is 0
  // though the pixels are in the pool. A missing end marker is no failure: the sprite then ends
  // with the file.
  const RunCase cases[] = {
      {"transparent, literal, end",
       {0xFF, 0xFF, 0x02, 0x00, 0xFE, 0xFF, 0x01, 0x00, 0x41, 0x42, 0xFD, 0xFF},
       {255, 255, 255, 255, 0x41, 0x42, 0},
       0,
       0,
       0},
      {"one row of literals", Concat({SpkLiteral(row), SpkEnd()}), row, 1, 0, 0},
      {"half transparent, half literal", Concat({SpkTransparent(80), SpkLiteral(Ramp(160, 3))}),
       Concat({Bytes(160, 255), Ramp(160, 3)}), 1, 0, 0},
      {"empty runs add nothing",
       Concat({SpkTransparent(0), SpkLiteral({}), SpkLiteral({7, 8})}),
       {7, 8, 0},
       0,
       0,
       0},
      {"file ends inside a literal run", {0xFE, 0xFF, 0x04, 0x00, 1, 2, 3}, {1, 2, 3, 0}, 0, 0, 0},
      {"a single byte where a code starts",
       Concat({SpkLiteral({5, 6}), {0x07}}),
       {5, 6, 0},
       0,
       0,
       0},
      {"file ends inside a count", {0xFE, 0xFF, 0x04}, {0}, 0, 0, 0},
      {"undefined code skipped", Concat({{0x34, 0x12}, SpkLiteral({9, 10})}), {9, 10, 0}, 0, 0, 0},
      {"nothing read after the end", Concat({SpkEnd(), SpkLiteral({9, 10})}), {0, 0}, 0, 0, 0},
      {"64,000 pixels of literals", Concat({SpkLiteral(Ramp(64000))}), Ramp(64000), 200, 0, 0},
  };
  for (const RunCase& c : cases) {
    SetUp();
    Write("A.SPK", c.bytes);
    EXPECT_EQ(LoadImage("A.SPK", decoding::kAllSprites), c.result) << c.what;
    EXPECT_EQ(Sprite(0).Width, 320) << c.what;
    EXPECT_EQ(Sprite(0).Height, c.height) << c.what;
    EXPECT_EQ(Pool(0, c.pixels.size()), c.pixels) << c.what;
    TearDown();
  }
}

TEST_F(DecodingTest, PckRecords) {
  const Bytes literals = Ramp(61, 0, true);
  // In the first case the top offset is 5. FE 03 writes 255 three times and the 10 that follows
  // replaces the last of them; FE 02 and 13 give 255, 13 in the same way; FF ends the record and
  // adds a 255. That closing pixel counts toward the height: with 61 literals it makes 62, two
  // rows of 31. An FF with no run before it adds nothing.
  const RunCase cases[] = {
      {"two runs",
       {0x05, 0xFE, 0x03, 0x10, 0x11, 0x12, 0xFE, 0x02, 0x13, 0xFF},
       {255, 255, 0x10, 0x11, 0x12, 255, 0x13, 255, 0},
       0,
       5,
       0},
      {"count 0", {0x00, 0xFE, 0x00, 0x41, 0xFF}, {0x41, 255, 0}, 0, 0, 0},
      {"count 1: its pixel is written over",
       {0x00, 0xFE, 0x01, 0x41, 0xFF},
       {0x41, 255, 0},
       0,
       0,
       0},
      {"empty sprite", {0x07, 0xFF, 0x33}, {0}, 0, 7, 0},
      {"62 pixels: two rows", Concat({{0x00, 0xFE, 0x01}, literals, {0xFF}}),
       Concat({literals, {255, 0}}), 2, 0, 0},
      {"61 pixels: one row", Concat({{0x00, 0xFE, 0x01}, Ramp(60, 0, true), {0xFF}}),
       Concat({Ramp(60, 0, true), {255, 0}}), 1, 0, 0},
      {"undefined code skipped",
       {0x00, 0x10, 0xFE, 0x02, 0x41, 0xFF},
       {255, 0x41, 255, 0},
       0,
       0,
       0},
      {"file ends inside a run", {0x00, 0xFE, 0x02, 0x41, 0x42}, {255, 0x41, 0x42, 0}, 0, 0, 0},
      {"file ends after the top offset", {0x04}, {0}, 0, 4, 0},
      {"no top offset", {}, {0}, 0, 0, kFailed},
      {"stops after a run code", {0x00, 0xFE}, {0}, 0, 0, kFailed},
      {"stops after a count", {0x00, 0xFE, 0x03}, {255, 255, 255, 0}, 0, 0, kFailed},
  };
  for (const RunCase& c : cases) {
    SetUp();
    Write("A.PCK", c.bytes);
    Write("A.TAB", Tab({0}));
    // A record cut among its literals still loads; one cut where the top offset, a count or the
    // first pixel after a count is due fails.
    EXPECT_EQ(LoadImage("A.PCK", 0), c.result) << c.what;
    EXPECT_EQ(Store.SpriteCount, 1) << c.what;
    EXPECT_EQ(Sprite(0).Width, 31) << c.what;
    EXPECT_EQ(Sprite(0).Height, c.height) << c.what;
    EXPECT_EQ(Sprite(0).TopOffset, c.top) << c.what;
    EXPECT_EQ(Pool(0, c.pixels.size()), c.pixels) << c.what;
    TearDown();
  }
}

TEST_F(DecodingTest, NoLoadWritesPastThePool) {
  // Starts are counted back from the pool's end. For PCK, FE 01 1 2 3 FF needs four bytes, three
  // literals and the closing 255, and fits at kPool - 4. With a fourth literal it fails there on
  // the closing pixel, and at kPool - 3 on the literal itself.
  struct Case {
    const char* what;
    const char* name;
    Bytes bytes;
    uint32_t start;
    uint16_t result;
  } cases[] = {
      {"SCR one byte too long", "A.SCR", Ramp(64000), kPool - 63999, kFailed},
      {"SCR exactly fits", "A.SCR", Ramp(64000), kPool - 64000, 0},
      {"OBR one byte too long", "A.OBR", Concat({ObrHeader(4, 4), Ramp(16)}), kPool - 15, kFailed},
      {"GRF exactly fits", "A.GRF", Concat({GrfHeader(3, 3), Bytes(768, 0), Ramp(16)}), kPool - 16,
       0},
      {"DAT partial row would pass the end", "A.DAT", Ramp(33), kPool - 32, kFailed},
      {"DAT exactly fits", "A.DAT", Ramp(64), kPool - 64, 0},
      {"SPK transparent run past the end", "A.SPK", SpkTransparent(6), kPool - 10, kFailed},
      {"SPK literal run past the end", "A.SPK", SpkLiteral(Ramp(12)), kPool - 10, kFailed},
      {"SPK exactly fits", "A.SPK", Concat({SpkLiteral(Ramp(10)), SpkEnd()}), kPool - 10, 0},
      {"SPK at the very end", "A.SPK", SpkTransparent(1), kPool, kFailed},
      {"PCK transparent run past the end",
       "A.PCK",
       {0x00, 0xFE, 0x05, 0x01, 0xFF},
       kPool - 4,
       kFailed},
      {"PCK literal past the end",
       "A.PCK",
       {0x00, 0xFE, 0x01, 1, 2, 3, 4, 0xFF},
       kPool - 3,
       kFailed},
      {"PCK end pixel past the end",
       "A.PCK",
       {0x00, 0xFE, 0x01, 1, 2, 3, 4, 0xFF},
       kPool - 4,
       kFailed},
      {"PCK exactly fits", "A.PCK", {0x00, 0xFE, 0x01, 1, 2, 3, 0xFF}, kPool - 4, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    Write(c.name, c.bytes);
    Write("A.TAB", Tab({0}));
    // Must follow SetUp, whose reset would drop this entry, and come before the load, which places
    // its sprite after it.
    NextSpriteAt(c.start);
    // A result of 0 in the table only means success; the index returned is 1, since NextSpriteAt
    // took entry 0.
    EXPECT_EQ(LoadImage(c.name, 0), c.result == 0 ? 1 : kFailed) << c.what;
    EXPECT_EQ(Sprite(1).PixelOffset, c.start) << c.what;
    if (c.result != 0 && c.start < kPool) {
      // Only the SPK/PCK runs may have written before failing; raw kinds read nothing.
      const bool raw = std::string(c.name) != "A.SPK" && std::string(c.name) != "A.PCK";
      if (raw) {
        // The pool was zero after the reset, so even a partial read would show. The 33-byte DAT at
        // kPool - 32 must not store its first row, although that row alone would fit.
        EXPECT_EQ(Pool(c.start, kPool - c.start), Bytes(kPool - c.start, 0)) << c.what;
      }
    }
    TearDown();
  }
}

}  // namespace
}  // namespace decoding_test
