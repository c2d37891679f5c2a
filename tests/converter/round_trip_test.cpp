// SPDX-License-Identifier: GPL-3.0-or-later
// Round trip through the viewer's own decoders: what the converter writes, LoadImage reads back as
// the BMP's picture, and a GRF brings the BMP's colour table scaled to 6 bits.
#include <gtest/gtest.h>

#include <cstring>

#include "converter/converter_harness.h"
#include "decoding/image_store.h"
#include "decoding/loader.h"
#include "support/temp_dir.h"

namespace converter_test {
namespace {

// An empty Input.Pixels stands for the standard pattern at the picture's size; a case with its own
// pixel data has to supply the pixels it expects.
struct Case {
  const char* Name;
  Bmp Input;
  uint32_t TableEntries;  // entries that the BMP's colour table gives
};

Bmp Make(uint32_t header_size, int32_t width, int32_t height, uint32_t colours_used = 0) {
  Bmp b;
  b.HeaderSize = header_size;
  b.Width = width;
  b.Height = height;
  b.ColoursUsed = colours_used;
  return b;
}

Bmp RleStripes() {
  // 6 x 2: bottom row 1 1 1 2 2 2, top row 3 4 5 6 7 7.
  Bmp b = Make(40, 6, 2);
  b.Compression = 1;
  // 03 01 and 03 02 are runs of three, 00 00 ends the row; 00 05 brings five literal pixels and a
  // padding byte 00, 01 07 adds the sixth pixel, and 00 01 ends the picture.
  b.Data = Hex("03 01 03 02 00 00 00 05 03 04 05 06 07 00 01 07 00 01");
  // Top row first, the reverse of the order in the data above.
  b.Pixels = Hex("03 04 05 06 07 07 01 01 01 02 02 02");
  return b;
}

// Widths such as 123 and 77 are not multiples of 4, so their stored rows carry padding that must
// not reach the output.
const Case kCases[] = {
    {"info 320x200", Make(40, 320, 200), 256},
    {"info 123x45", Make(40, 123, 45), 256},
    {"top-down 77x31", Make(40, 77, -31), 256},
    {"core 33x10", Make(12, 33, 10), 256},
    {"header 124, 16 colours", Make(124, 50, 20, 16), 16},
    {"rle 6x2", RleStripes(), 256},
};

TEST(RoundTrip, ViewerDecodersReadBackThePictureAndPalette) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Name);
    const uint32_t width = static_cast<uint32_t>(c.Input.Width);
    // A negative height marks a top-down BMP: -31 means 31 rows.
    const uint32_t height =
        static_cast<uint32_t>(c.Input.Height < 0 ? -c.Input.Height : c.Input.Height);
    const Bytes picture = c.Input.Pixels.empty() ? Pattern(width, height) : c.Input.Pixels;
    test_support::TempDir dir;
    dir.Write("PIC.BMP", Build(c.Input));
    ASSERT_EQ(RunInProcess(dir.Path(), {"PIC.BMP"}).ExitCode, 0);
    ASSERT_EQ(RunInProcess(dir.Path(), {"PIC.BMP", "G"}).ExitCode, 0);

    for (const char* name : {"PIC.OBR", "PIC.GRF"}) {
      SCOPED_TRACE(name);
      // The decoder's state is global, so it is started afresh before each load and then pointed
      // at this case's directory.
      decoding::StartDecoding();
      decoding::SetBaseDirectory(dir.Path());
      const uint16_t index = decoding::LoadImage(name, 0);
      // Must stop here on failure, as the index is used as a subscript next.
      ASSERT_NE(index, decoding::kLoadFailed);
      const decoding::SpriteEntry& e = decoding::Store.Sprites[index];
      EXPECT_EQ(e.Width, width);
      EXPECT_EQ(e.Height, height);
      EXPECT_EQ(0, std::memcmp(decoding::Store.PixelPool + e.PixelOffset, picture.data(),
                               picture.size()));
      if (std::strcmp(name, "PIC.GRF") == 0) {
        EXPECT_TRUE(decoding::State.PaletteFromPicture);
        Bytes expected = PaletteOf(c.TableEntries);
        // From 8 bits to 6: 255 becomes 63.
        for (uint8_t& v : expected) v = static_cast<uint8_t>(v >> 2);
        EXPECT_EQ(Bytes(decoding::Store.Palette, decoding::Store.Palette + 768), expected);
      }
    }
  }
  decoding::StartDecoding();
}

}  // namespace
}  // namespace converter_test
