// SPDX-License-Identifier: GPL-3.0-or-later
// The PNG writer: indexed pictures keep every index, the 256 palette entries in order and the
// one transparent index; RGB pictures keep every byte; a failed write says why in one message
// and libpng prints nothing of its own.
#include "png/png_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "support/png_inspect.h"

namespace {

// Writes pictures with the png writer and checks the resulting file or the reported failure.
// Successful writes go to a byte vector through Sink::Bytes, and InspectPng takes the file apart
// again for comparison with the input; the failing write goes to a file descriptor through
// Sink::Fd. The palette made here is a fixed pattern of 256 RGB entries that the indexed tests
// share, with values wrapping at 256: byte 40 is 280 + 13 - 256 = 37.
std::vector<uint8_t> Palette() {
  std::vector<uint8_t> p(768);
  for (int i = 0; i < 768; ++i) p[i] = static_cast<uint8_t>(i * 7 + i / 3);
  return p;
}

TEST(PngWrite, IndexedKeepsPixelsPaletteAndTransparency) {
  struct Case {
    uint32_t Width, Height;
    int Transparent;
  };
  // The transparent index is tried at both ends of its range, 0 and 255. The sizes include a
  // single pixel, odd widths and a height above 256.
  for (const Case& c : {Case{1, 1, png::kNoTransparency}, Case{31, 33, 255},
                        Case{320, 200, png::kNoTransparency}, Case{17, 300, 0}}) {
    SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height));
    std::vector<uint8_t> pixels(size_t{c.Width} * c.Height);
    // The i / 7 term shifts the pattern as it goes, so misplaced pixels are likely to show: pixel
    // 100 is 1300 + 14 = 1314, stored as 34.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 13 + i / 7);
    const std::vector<uint8_t> palette = Palette();
    std::vector<uint8_t> bytes;
    png::Sink sink;
    sink.Bytes = &bytes;
    std::string error;
    ASSERT_TRUE(png::WriteIndexed(sink, pixels.data(), c.Width, c.Height, palette.data(),
                                  c.Transparent, &error))
        << error;
    const test_support::PngFile f = test_support::InspectPng(bytes);
    ASSERT_TRUE(f.Ok) << f.Error;
    // The order matters as well as the presence: PNG requires PLTE before tRNS, and both before
    // the first IDAT.
    const std::vector<std::string> chunks =
        c.Transparent >= 0 ? std::vector<std::string>{"IHDR", "PLTE", "tRNS", "IDAT", "IEND"}
                           : std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"};
    std::vector<std::string> kinds;  // IDAT may come in several chunks
    for (const std::string& chunk : f.Chunks) {
      // Only neighbouring repeats are merged, so a chunk that turns up again after a different one
      // still fails the comparison.
      if (kinds.empty() || kinds.back() != chunk) kinds.push_back(chunk);
    }
    EXPECT_EQ(kinds, chunks);
    EXPECT_EQ(f.Width, c.Width);
    EXPECT_EQ(f.Height, c.Height);
    EXPECT_EQ(f.BitDepth, 8);
    EXPECT_EQ(f.ColourType, 3);
    EXPECT_EQ(f.Interlace, 0);
    EXPECT_EQ(f.Palette, palette);
    EXPECT_EQ(f.Pixels, pixels);
    if (c.Transparent >= 0) {
      // The writer is expected to give an alpha for all 256 entries, even when index 0 is the
      // transparent one and a single entry would do.
      std::vector<uint8_t> alpha(256, 255);
      alpha[c.Transparent] = 0;
      EXPECT_EQ(f.Trns, alpha);
    }
  }
}

TEST(PngWrite, RgbKeepsEveryByte) {
  const uint32_t width = 37, height = 5;
  std::vector<uint8_t> rgb(width * height * 3);
  // Rows are 37 x 3 = 111 bytes long while this pattern repeats only every 256 bytes, so
  // neighbouring rows differ and a swapped row would be noticed.
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 31);
  std::vector<uint8_t> bytes;
  png::Sink sink;
  sink.Bytes = &bytes;
  std::string error;
  ASSERT_TRUE(png::WriteRgb(sink, rgb.data(), width, height, &error)) << error;
  const test_support::PngFile f = test_support::InspectPng(bytes);
  ASSERT_TRUE(f.Ok) << f.Error;
  EXPECT_EQ(f.ColourType, 2);
  EXPECT_EQ(f.BitDepth, 8);
  EXPECT_EQ(f.Pixels, rgb);

  // Rows handed over one at a time give the same file, asked for top to bottom.
  std::vector<uint8_t> streamed;
  png::Sink streamed_sink;
  streamed_sink.Bytes = &streamed;
  // The callback returns a pointer into the picture, row 2 starting at byte 222, and notes each
  // request. The list therefore shows that every row was asked for exactly once and in order.
  std::vector<uint32_t> asked;
  ASSERT_TRUE(png::WriteRgbRows(
      streamed_sink, width, height,
      [&](uint32_t y) {
        asked.push_back(y);
        return rgb.data() + size_t{y} * width * 3;
      },
      &error))
      << error;
  EXPECT_EQ(streamed, bytes);
  EXPECT_EQ(asked, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
}

// Anything in the output that depends on more than the arguments, such as a time stamp, could make
// the two files differ.
TEST(PngWrite, SameInputSameBytes) {
  const std::vector<uint8_t> palette = Palette();
  std::vector<uint8_t> pixels(320 * 200, 7), a, b;
  std::string error;
  png::Sink sa, sb;
  sa.Bytes = &a;
  sb.Bytes = &b;
  ASSERT_TRUE(png::WriteIndexed(sa, pixels.data(), 320, 200, palette.data(), 255, &error));
  ASSERT_TRUE(png::WriteIndexed(sb, pixels.data(), 320, 200, palette.data(), 255, &error));
  EXPECT_EQ(a, b);
}

// A write that fails (a full disk) reports "write failed" with the system's reason, and libpng
// adds no "libpng error" line of its own on standard error.
TEST(PngWrite, FailedWriteGivesOneReasonAndPrintsNothing) {
  // On Linux this device accepts being opened but fails each write with "No space left on device",
  // which stands in for a full disk.
  const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::vector<uint8_t> palette = Palette();
  std::vector<uint8_t> pixels(320 * 200, 1);
  png::Sink sink;
  sink.Fd = fd;
  std::string error;
  testing::internal::CaptureStderr();
  const bool ok = png::WriteIndexed(sink, pixels.data(), 320, 200, palette.data(),
                                    png::kNoTransparency, &error);
  // Capturing ends before the checks, so their own failure messages are not swallowed.
  const std::string printed = testing::internal::GetCapturedStderr();
  close(fd);
  EXPECT_FALSE(ok);
  EXPECT_NE(error.find("write failed"), std::string::npos) << error;
  EXPECT_NE(error.find("No space left"), std::string::npos) << error;
  EXPECT_EQ(printed, "");
}

// Zero width and zero height are tried separately, each with the other side at 1 and a valid pixel
// pointer, so the size alone is the cause of the refusal.
TEST(PngWrite, EmptyPictureIsRefused) {
  const std::vector<uint8_t> palette = Palette();
  uint8_t pixel = 0;
  std::vector<uint8_t> bytes;
  png::Sink sink;
  sink.Bytes = &bytes;
  std::string error;
  EXPECT_FALSE(png::WriteIndexed(sink, &pixel, 0, 1, palette.data(), 255, &error));
  EXPECT_FALSE(png::WriteIndexed(sink, &pixel, 1, 0, palette.data(), 255, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
