// SPDX-License-Identifier: GPL-3.0-or-later
// What the screenshot tests share: a PNG read back with libpng, and a screen with a pattern.
#pragma once
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace screenshot_test {

// Gives the screenshot tests both ends of a round trip: a patterned screen to save, and a reader
// that decodes the saved file again. Pattern fills a Screen with indexes and palette bytes, and
// ReadPng returns the size, format, palette and pixels found in a file. Callers check ok before
// they trust the other fields, because a failed read can leave some of them filled in.
struct Png {
  bool ok = false;
  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, colour_type = 0, palette_size = 0;
  std::vector<uint8_t> palette;  // 768 bytes
  std::vector<uint8_t> pixels;
};

inline Png ReadPng(const std::string& path) {
  Png result;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return result;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // An error in any libpng call below jumps back to this point, so the reader and the file are
  // released here and not after the failing call.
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
  // Without a palette in the file the size stays 0 and the loop below adds nothing.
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

inline Screen Pattern() {
  Screen s;
  // Each row starts 320 * 7 + 1 = 2241 further on, which is 193 modulo 256, so a row that is
  // shifted, repeated or swapped with its neighbour shows up.
  for (int i = 0; i < 64000; ++i) s.pixels[i] = static_cast<uint8_t>(i * 7 + i / 320);
  // The last term sets the three blocks of 256 bytes apart: byte 0 is 255, byte 256 wraps to 0 and
  // byte 512 is 1.
  for (int i = 0; i < 768; ++i) s.palette[i] = static_cast<uint8_t>(255 - i % 256 + i / 256);
  return s;
}

}  // namespace screenshot_test
