// SPDX-License-Identifier: GPL-3.0-or-later
// Screenshots: the PNG is 8-bit indexed with the screen's bytes and palette; names count up from
// viewer-0001.png and never replace a file. The failures are in screenshot_test_posix.cpp.
#include "host/screenshot.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "host/screenshot_fixture.h"
#include "pc/bios.h"
#include "pc/machine_state.h"
#include "pc/memory.h"
#include "pc/ports.h"
#include "support/temp_dir.h"

namespace {

using screenshot_test::Pattern;
using screenshot_test::Png;
using screenshot_test::ReadPng;
using screenshot_test::Screen;

// Screens are saved into temporary directories and read back, to check the content of the PNG, the
// choice of its name and the capture that supplies the bytes. SaveScreenshot takes pixels and
// palette from the caller and reports the path it chose, so the first two tests need no machine.
// The last one sets up the shared machine state through the BIOS, the DAC ports and video memory
// before CaptureScreen reads it.
TEST(Screenshot, PngHoldsTheScreenBytesAndPalette) {
  test_support::TempDir dir;
  const Screen s = Pattern();
  std::string path, error;
  ASSERT_TRUE(host::SaveScreenshot(dir.Path(), s.pixels.data(), s.palette.data(), &path, &error))
      << error;
  EXPECT_EQ(path, dir.File("viewer-0001.png"));
  const Png png = ReadPng(path);
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.width, 320u);
  EXPECT_EQ(png.height, 200u);
  EXPECT_EQ(png.bit_depth, 8);
  EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(png.palette_size, 256);
  // The pattern has palette bytes above 63, so equality also shows that the palette is taken as
  // 8-bit colour and is not widened again on saving.
  EXPECT_EQ(png.palette, s.palette);
  EXPECT_EQ(png.pixels, s.pixels);
}

TEST(Screenshot, NamesCountUpAndNeverReplaceAFile) {
  test_support::TempDir dir;
  const Screen s = Pattern();
  // Numbers 1 and 3 are taken, so three shots must fill the gap at 2, step over 3 and go on with 4
  // and 5.
  dir.Write("viewer-0001.png", "mine");
  dir.Write("viewer-0003.png", "mine too");
  std::vector<std::string> paths;
  for (int i = 0; i < 3; ++i) {
    std::string path, error;
    ASSERT_TRUE(host::SaveScreenshot(dir.Path(), s.pixels.data(), s.palette.data(), &path, &error))
        << error;
    paths.push_back(path);
  }
  EXPECT_EQ(paths,
            (std::vector<std::string>{dir.File("viewer-0002.png"), dir.File("viewer-0004.png"),
                                      dir.File("viewer-0005.png")}));
  // The new names alone do not prove that the old files survived, so their contents are read back
  // too.
  const std::vector<uint8_t> mine = dir.Read("viewer-0001.png");
  EXPECT_EQ(std::string(mine.begin(), mine.end()), "mine");
  const std::vector<uint8_t> mine_too = dir.Read("viewer-0003.png");
  EXPECT_EQ(std::string(mine_too.begin(), mine_too.end()), "mine too");
  EXPECT_TRUE(ReadPng(dir.File("viewer-0005.png")).ok);

  // The lowest free number every time: a deleted shot's number is taken again.
  ASSERT_EQ(unlink(dir.File("viewer-0002.png").c_str()), 0);
  std::string path, error;
  ASSERT_TRUE(host::SaveScreenshot(dir.Path(), s.pixels.data(), s.palette.data(), &path, &error));
  EXPECT_EQ(path, dir.File("viewer-0002.png"));
}

TEST(Screenshot, CaptureShowsVideoMemoryThroughTheDacInGraphicsModeOnly) {
  // The machine is global state, so it is reset to drop whatever an earlier test left in it.
  pc::ResetMachine();
  pc::BiosSetVideoMode(0x13);
  // The start index is written once; the DAC moves to the next entry after every third value, so
  // the 768 writes below fill all 256 entries.
  pc::PortOut8(0x3C8, 0);
  for (int i = 0; i < 256; ++i) {
    // Red rises, green falls and blue climbs four times more slowly, so swapped channels or a
    // shifted entry would not match.
    pc::PortOut8(0x3C9, static_cast<uint8_t>(i % 64));
    pc::PortOut8(0x3C9, static_cast<uint8_t>(63 - i % 64));
    pc::PortOut8(0x3C9, static_cast<uint8_t>(i / 4));
  }
  // The period of 251 does not divide the row length: each row starts 320 - 251 = 69 further on,
  // so an offset by whole rows is noticed.
  for (uint32_t i = 0; i < 64000; ++i) pc::MemWriteByte(pc::kVideoMemory + i, uint8_t(i % 251));

  std::vector<uint8_t> pixels(64000), palette(768);
  host::CaptureScreen(pixels.data(), palette.data());
  for (uint32_t i = 0; i < 64000; ++i) ASSERT_EQ(pixels[i], i % 251) << i;
  for (int i = 0; i < 256; ++i) {
    // 6-bit DAC values widened by repeating their top bits: 0 -> 0, 1 -> 4, 32 -> 130, 63 -> 255.
    const int v = i % 64;
    EXPECT_EQ(palette[3 * i], (v << 2) | (v >> 4)) << i;
    EXPECT_EQ(palette[3 * i + 1], ((63 - v) << 2) | ((63 - v) >> 4)) << i;
    EXPECT_EQ(palette[3 * i + 2], ((i / 4) << 2) | ((i / 4) >> 4)) << i;
  }
  // Two fixed numbers back up the formula above, which could repeat a mistake: 63 gives 252 | 3 =
  // 255 and 32 gives 128 | 2 = 130.
  EXPECT_EQ(palette[3 * 63], 255);
  EXPECT_EQ(palette[3 * 32], 130);

  pc::BiosSetVideoMode(0x03);  // the monitor shows text mode black
  // The buffers still hold the graphics picture, so the zeros expected below show that text mode
  // overwrites both of them and does not just return early.
  host::CaptureScreen(pixels.data(), palette.data());
  EXPECT_EQ(pixels, std::vector<uint8_t>(64000, 0));
  EXPECT_EQ(palette, std::vector<uint8_t>(768, 0));
}

}  // namespace
