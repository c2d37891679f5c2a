// SPDX-License-Identifier: GPL-3.0-or-later
// Screenshots: the PNG is 8-bit indexed with the screen's bytes and palette; names count up from
// viewer-0001.png and never replace a file; a failed write leaves nothing behind.
#include "host/screenshot.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <vector>

#include "pc/bios.h"
#include "pc/machine_state.h"
#include "pc/memory.h"
#include "pc/ports.h"
#include "support/temp_dir.h"

namespace {

struct Png {
  bool ok = false;
  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, colour_type = 0, palette_size = 0;
  std::vector<uint8_t> palette;  // 768 bytes
  std::vector<uint8_t> pixels;
};

Png ReadPng(const std::string& path) {
  Png result;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return result;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    result.ok = false;
    return result;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  result.width = png_get_image_width(png, info);
  result.height = png_get_image_height(png, info);
  result.bit_depth = png_get_bit_depth(png, info);
  result.colour_type = png_get_color_type(png, info);
  png_colorp colours = nullptr;
  png_get_PLTE(png, info, &colours, &result.palette_size);
  for (int i = 0; i < result.palette_size; ++i) {
    result.palette.push_back(colours[i].red);
    result.palette.push_back(colours[i].green);
    result.palette.push_back(colours[i].blue);
  }
  result.pixels.resize(static_cast<size_t>(result.width) * result.height);
  for (png_uint_32 y = 0; y < result.height; ++y) {
    png_read_row(png, result.pixels.data() + y * result.width, nullptr);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  result.ok = true;
  return result;
}

struct Screen {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(64000);
  std::vector<uint8_t> palette = std::vector<uint8_t>(768);
};

Screen Pattern() {
  Screen s;
  for (int i = 0; i < 64000; ++i) s.pixels[i] = static_cast<uint8_t>(i * 7 + i / 320);
  for (int i = 0; i < 768; ++i) s.palette[i] = static_cast<uint8_t>(255 - i % 256 + i / 256);
  return s;
}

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
  EXPECT_EQ(png.palette, s.palette);
  EXPECT_EQ(png.pixels, s.pixels);
}

TEST(Screenshot, NamesCountUpAndNeverReplaceAFile) {
  test_support::TempDir dir;
  const Screen s = Pattern();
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

TEST(Screenshot, AFailedWriteLeavesItsNumberFree) {
  test_support::TempDir dir;
  const Screen s = Pattern();
  // Files may not grow past 100 bytes: the PNG's write fails (EFBIG, with SIGXFSZ ignored).
  struct rlimit former;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &former), 0);
  void (*former_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = former;
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string path, error;
  const bool written =
      host::SaveScreenshot(dir.Path(), s.pixels.data(), s.palette.data(), &path, &error);
  setrlimit(RLIMIT_FSIZE, &former);
  std::signal(SIGXFSZ, former_handler);
  EXPECT_FALSE(written);
  EXPECT_NE(error.find("viewer-0001.png"), std::string::npos) << error;
  EXPECT_TRUE(dir.Read("viewer-0001.png").empty());
  ASSERT_TRUE(host::SaveScreenshot(dir.Path(), s.pixels.data(), s.palette.data(), &path, &error));
  EXPECT_EQ(path, dir.File("viewer-0001.png"));
}

TEST(Screenshot, FailuresLeaveNothingBehind) {
  const Screen s = Pattern();
  std::string path, error;
  EXPECT_FALSE(host::SaveScreenshot("/nonexistent-directory-for-shots", s.pixels.data(),
                                    s.palette.data(), &path, &error));
  EXPECT_NE(error.find("/nonexistent-directory-for-shots/viewer-0001.png"), std::string::npos)
      << error;

  // A full disk: the encoder's write fails and says so, in the one message the viewer prints
  // (libpng prints no "libpng error" line of its own).
  const int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  error.clear();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(host::WriteIndexedPng(fd, s.pixels.data(), 320, 200, s.palette.data(), &error));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  close(fd);
  EXPECT_NE(error.find("write failed"), std::string::npos) << error;

  // Every name taken: no file is written over.
  test_support::TempDir dir;
  for (int n = 1; n <= host::kMaxShotNumber; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "viewer-%04d.png", n);
    close(open(dir.File(name).c_str(), O_WRONLY | O_CREAT, 0644));
  }
  error.clear();
  EXPECT_FALSE(host::SaveScreenshot(dir.Path(), s.pixels.data(), s.palette.data(), &path, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(dir.Read("viewer-0001.png").empty());
}

TEST(Screenshot, CaptureShowsVideoMemoryThroughTheDacInGraphicsModeOnly) {
  pc::ResetMachine();
  pc::BiosSetVideoMode(0x13);
  pc::PortOut8(0x3C8, 0);
  for (int i = 0; i < 256; ++i) {
    pc::PortOut8(0x3C9, static_cast<uint8_t>(i % 64));
    pc::PortOut8(0x3C9, static_cast<uint8_t>(63 - i % 64));
    pc::PortOut8(0x3C9, static_cast<uint8_t>(i / 4));
  }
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
  EXPECT_EQ(palette[3 * 63], 255);
  EXPECT_EQ(palette[3 * 32], 130);

  pc::BiosSetVideoMode(0x03);  // the monitor shows text mode black
  host::CaptureScreen(pixels.data(), palette.data());
  EXPECT_EQ(pixels, std::vector<uint8_t>(64000, 0));
  EXPECT_EQ(palette, std::vector<uint8_t>(768, 0));
}

}  // namespace
