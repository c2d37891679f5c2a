// SPDX-License-Identifier: GPL-3.0-or-later
// The image store: its start state and the palette scaling.
#include "decoding_fixture.h"

namespace decoding_test {
namespace {

using decoding::Store;

TEST_F(DecodingTest, StartStateIsAllZeroAndHoldsNothing) {
  // A 1 x 1 picture of value 0x42, so the load leaves a held file, a directory entry and a nonzero
  // first pool byte for StartDecoding to clear.
  Write("A.OBR", {0x00, 0x01, 0x00, 0x01, 0x42});
  ASSERT_EQ(decoding::LoadImage("A.OBR", decoding::kAllSprites), 0);
  Store.Palette[5] = 9;
  decoding::State.PaletteFromPicture = true;
  decoding::State.TabOffsets[3] = 7;
  Store.TabEntryCount = 4;
  decoding::StartDecoding();
  EXPECT_EQ(Store.SpriteCount, 0);
  EXPECT_EQ(Store.FileKind, decoding::kKindNone);
  EXPECT_EQ(Store.OpenFileName, "");
  EXPECT_EQ(Store.TabEntryCount, 0);
  EXPECT_EQ(Store.Palette[5], 0);
  EXPECT_EQ(Store.PixelPool[0], 0);
  EXPECT_EQ(Store.Sprites[0].Width, 0);
  EXPECT_EQ(decoding::State.TabOffsets[3], 0);
  EXPECT_FALSE(decoding::State.PaletteFromPicture);
  EXPECT_FALSE(machine::IsOpen(decoding::State.ImageFile));
  EXPECT_EQ(decoding::State.BaseDirectory, "");
}

TEST_F(DecodingTest, ScalingTakesEveryByteFromEightToSixBits) {
  // 256 values times 3 bytes fill the whole palette of 768, so each possible byte is tried.
  for (int v = 0; v < 256; ++v) {
    for (int k = 0; k < 3; ++k) Store.Palette[3 * v + k] = static_cast<uint8_t>(v);
  }
  decoding::ScalePaletteTo6Bit();
  for (int v = 0; v < 256; ++v) {
    for (int k = 0; k < 3; ++k) ASSERT_EQ(Store.Palette[3 * v + k], v / 4) << v;
  }
  EXPECT_EQ(Store.Palette[3 * 255], 63);
  // The function keeps no mark of having run, so it must be called once for each palette read: a
  // second call takes 63 down to 63 / 4 = 15.
  decoding::ScalePaletteTo6Bit();  // twice divides by 16
  EXPECT_EQ(Store.Palette[3 * 255], 15);
}

}  // namespace
}  // namespace decoding_test
