// SPDX-License-Identifier: GPL-3.0-or-later
// PNG reading: every colour type and bit depth libpng writes, interlaced or not, read back to the
// indices or RGBA values they stand for; damaged and oversized files refused with a reason.
#include "png/png_read.h"

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Checks png::ReadPng against pictures that libpng writes in memory. A Fixture holds raw samples;
// Encode turns them into a PNG file, while Expected works out from the same samples what the
// reader must return, without looking at the file. Blank makes large one-colour pictures for the
// size limits, and the last test feeds in damaged files. Encode and the palette checks use the
// same formulas for palette and alpha entries, so a change to one needs the same change in the
// other.
struct Fixture {
  uint32_t width, height;
  int type, depth;
  bool interlace;
  std::vector<uint16_t> samples;  // channels per pixel, row by row, each < 2^depth
  int palette_count = 0;          // PLTE entries (palette and, optionally, colour types)
  int alpha_count = 0;            // palette: tRNS entries
  bool trns = false;              // grey and RGB: tRNS of the first pixel's value
};

// The result is also the stride through Fixture::samples: pixel i starts at sample i times this
// number. The default case stands for RGB with alpha.
int Channels(int type) {
  switch (type) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
      return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    default:
      return 4;
  }
}

// libpng calls this many times for one file, so it must add to the end. The io pointer is the
// Bytes object given to png_set_write_fn, which has to outlive the writing.
void Append(png_structp p, png_bytep data, size_t n) {
  Bytes* out = static_cast<Bytes*>(png_get_io_ptr(p));
  out->insert(out->end(), data, data + n);
}

// Writes the fixture with libpng; samples are packed to the bit depth here.
Bytes Encode(const Fixture& f) {
  Bytes out;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  // libpng reports an error by jumping back to here, where setjmp then returns non-zero. The write
  // structs are freed on this path too, and the caller gets an empty file.
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_write_struct(&p, &info);
    ADD_FAILURE() << "libpng could not write the fixture";
    return {};
  }
  png_set_write_fn(p, &out, Append, nullptr);
  png_set_IHDR(p, info, f.width, f.height, f.depth, f.type,
               f.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Values wrap at 256, so that entries stay easy to recompute: entry 100 has red 300 - 256 = 44,
  // green 155 and blue 700 - 512 = 188.
  std::vector<png_color> plte(f.palette_count);
  for (int i = 0; i < f.palette_count; ++i) {
    plte[i] = {static_cast<png_byte>(i * 3), static_cast<png_byte>(255 - i),
               static_cast<png_byte>(i * 7)};
  }
  if (f.palette_count) png_set_PLTE(p, info, plte.data(), f.palette_count);
  std::vector<png_byte> alpha(f.alpha_count);
  for (int i = 0; i < f.alpha_count; ++i) alpha[i] = static_cast<png_byte>(i * 5);
  png_color_16 trans{};
  // For a palette picture tRNS is a list of alphas for the first entries, and entries past its end
  // are opaque. For grey and RGB it is instead a single colour that becomes transparent, here that
  // of the first pixel.
  if (f.type == PNG_COLOR_TYPE_PALETTE && f.alpha_count) {
    png_set_tRNS(p, info, alpha.data(), f.alpha_count, nullptr);
  } else if (f.trns) {
    trans.gray = f.samples[0];
    trans.red = f.samples[0];
    if (f.type == PNG_COLOR_TYPE_RGB) trans.green = f.samples[1], trans.blue = f.samples[2];
    png_set_tRNS(p, info, nullptr, 0, &trans);
  }
  png_write_info(p, info);
  const int ch = Channels(f.type);
  const size_t row_bits = size_t{f.width} * ch * f.depth;
  // Rows are rounded up to whole bytes, so 5 pixels of 1 bit take one byte. They must start as
  // zeros because samples below 16 bits are OR-ed in.
  std::vector<Bytes> rows(f.height, Bytes((row_bits + 7) / 8));
  for (uint32_t y = 0; y < f.height; ++y) {
    for (uint32_t s = 0; s < f.width * ch; ++s) {
      const uint16_t v = f.samples[size_t{y} * f.width * ch + s];
      const size_t bit = size_t{s} * f.depth;
      if (f.depth == 16) {
        // PNG stores 16-bit samples with the high byte first.
        rows[y][2 * s] = static_cast<uint8_t>(v >> 8), rows[y][2 * s + 1] = static_cast<uint8_t>(v);
      } else {
        // The leftmost sample goes into the highest bits. At depth 2, sample 1 starts at bit 2 and
        // is shifted left by 8 - 2 - 2 = 4, into bits 5 and 4.
        rows[y][bit / 8] |= static_cast<uint8_t>(v << (8 - f.depth - bit % 8));
      }
    }
  }
  // png_write_image takes all rows at once because an interlaced picture is written in several
  // passes over them.
  std::vector<png_bytep> pointers(f.height);
  for (uint32_t y = 0; y < f.height; ++y) pointers[y] = rows[y].data();
  png_write_image(p, pointers.data());
  png_write_end(p, nullptr);
  png_destroy_write_struct(&p, &info);
  return out;
}

// Scales a sample to 0..255. At 16 bits it rounds to the nearest value: 32768 gives 8388735 >> 16
// = 128. At lower depths the division is exact, as 255 is a multiple of 1, 3, 15 and 255: at depth
// 2, sample 1 gives 85.
uint8_t To8(uint16_t v, int depth) {
  if (depth == 16) return static_cast<uint8_t>((v * 255u + 32895u) >> 16);
  return static_cast<uint8_t>(v * 255u / ((1u << depth) - 1));
}

// What the reader must give for the fixture, worked out from the samples alone.
png::ReadPicture Expected(const Fixture& f) {
  png::ReadPicture e;
  e.Width = f.width;
  e.Height = f.height;
  e.Indexed = f.type == PNG_COLOR_TYPE_PALETTE;
  const int ch = Channels(f.type);
  for (size_t i = 0; i < size_t{f.width} * f.height; ++i) {
    const uint16_t* s = &f.samples[i * ch];
    if (e.Indexed) {
      e.Pixels.push_back(static_cast<uint8_t>(s[0]));
      continue;
    }
    const bool colour = f.type & PNG_COLOR_MASK_COLOR;
    const uint8_t r = To8(s[0], f.depth), g = To8(colour ? s[1] : s[0], f.depth),
                  b = To8(colour ? s[2] : s[0], f.depth);
    uint8_t a = 255;
    if (f.type & PNG_COLOR_MASK_ALPHA) a = To8(s[ch - 1], f.depth);
    if (f.trns) {
      // The comparison uses the samples at full depth, before To8. Two 16-bit values that differ
      // only slightly can reduce to the same byte, yet only the exact match may become
      // transparent.
      const bool same = colour
                            ? (s[0] == f.samples[0] && s[1] == f.samples[1] && s[2] == f.samples[2])
                            : s[0] == f.samples[0];
      if (same) a = 0;
    }
    e.Pixels.insert(e.Pixels.end(), {r, g, b, a});
  }
  return e;
}

TEST(PngRead, EveryColourTypeAndDepth) {
  struct Kind {
    int type;
    std::vector<int> depths;
  } kinds[] = {{PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}},
               {PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}},
               {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}},
               {PNG_COLOR_TYPE_RGB, {8, 16}},
               {PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}}};
  // The fixed seed gives the same pictures on each run with the same code, so a failing variant
  // can be repeated.
  std::mt19937 rng(5);
  for (const Kind& k : kinds) {
    for (int depth : k.depths) {
      // Odd variants are interlaced; variants 2 and 3 add transparency where the colour type has
      // no alpha channel.
      for (int variant = 0; variant < 4; ++variant) {
        Fixture f{static_cast<uint32_t>(1 + rng() % 37),
                  static_cast<uint32_t>(1 + rng() % 23),
                  k.type,
                  depth,
                  variant % 2 == 1,
                  {}};
        const uint32_t max = 1u << depth;
        for (size_t i = 0; i < size_t{f.width} * f.height * Channels(k.type); ++i) {
          f.samples.push_back(static_cast<uint16_t>(rng() % max));
        }
        if (k.type == PNG_COLOR_TYPE_PALETTE) {
          // The palette is as large as the depth allows, so every random index is valid. Only the
          // first half gets alpha entries: at depth 8, indices 0 to 127, with the rest left
          // opaque.
          f.palette_count = static_cast<int>(max);
          f.alpha_count = variant >= 2 ? static_cast<int>(max / 2) : 0;
        }
        if ((k.type == PNG_COLOR_TYPE_GRAY || k.type == PNG_COLOR_TYPE_RGB) && variant >= 2) {
          f.trns = true;
        }
        const std::string what = "type " + std::to_string(k.type) + " depth " +
                                 std::to_string(depth) + " variant " + std::to_string(variant);
        const Bytes file = Encode(f);
        png::ReadPicture got;
        std::string reason;
        ASSERT_TRUE(png::ReadPng(file.data(), file.size(), &got, &reason))
            << what << ": " << reason;
        const png::ReadPicture want = Expected(f);
        EXPECT_EQ(got.Width, want.Width) << what;
        EXPECT_EQ(got.Height, want.Height) << what;
        ASSERT_EQ(got.Indexed, want.Indexed) << what;
        EXPECT_TRUE(got.Pixels == want.Pixels) << what;
        if (got.Indexed) {
          EXPECT_EQ(got.PaletteCount, f.palette_count) << what;
          EXPECT_EQ(got.AlphaCount, f.alpha_count) << what;
          for (int i = 0; i < f.palette_count; ++i) {
            EXPECT_EQ(got.Palette[i][0], static_cast<uint8_t>(i * 3)) << what;
            EXPECT_EQ(got.Palette[i][1], static_cast<uint8_t>(255 - i)) << what;
          }
          const Bytes rgba = png::ToRgba(got);
          const uint8_t v = got.Pixels[0];
          EXPECT_EQ(rgba[0], static_cast<uint8_t>(v * 3)) << what;
          // With 128 alpha entries, index 60 expects 300 - 256 = 44, and index 128 or above
          // expects 255.
          EXPECT_EQ(rgba[3], v < f.alpha_count ? static_cast<uint8_t>(v * 5) : 255) << what;
        }
      }
    }
  }
}

// A 1-bit palette picture of w x h, every pixel index 0, written with libpng's fastest
// compression (the large ones of the limits' table would otherwise take long to write).
Bytes Blank(uint32_t w, uint32_t h) {
  Bytes out;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_write_struct(&p, &info);
    ADD_FAILURE() << "libpng could not write the fixture";
    return {};
  }
  png_set_write_fn(p, &out, Append, nullptr);
  png_set_compression_level(p, 1);
  png_set_IHDR(p, info, w, h, 1, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color plte[2] = {{1, 2, 3}, {4, 5, 6}};
  png_set_PLTE(p, info, plte, 2);
  png_write_info(p, info);
  // All rows are the same, so one buffer serves for each. A width of 673 needs (673 + 7) / 8 = 85
  // bytes.
  const Bytes row((w + 7) / 8, 0);
  for (uint32_t y = 0; y < h; ++y) png_write_row(p, row.data());
  png_write_end(p, nullptr);
  png_destroy_write_struct(&p, &info);
  return out;
}

TEST(PngRead, SizesAtTheLimitsAndOnePast) {
  // 65,535 pixels a side and 2^24 pixels in all (16,777,217 = 673 x 24,929 is one more).
  struct Case {
    uint32_t w, h;
    bool read;
  };
  // Each refused case breaks just one limit: 65536 x 1 has few pixels but too long a side, while
  // 673 x 24929 has allowed sides but one pixel too many. 4096 x 4096 is exactly 2^24.
  for (const Case c : {Case{65535, 1, true}, Case{65536, 1, false}, Case{1, 65535, true},
                       Case{1, 65536, false}, Case{4096, 4096, true}, Case{673, 24929, false}}) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    const Bytes bytes = Blank(c.w, c.h);
    png::ReadPicture got;
    std::string reason;
    EXPECT_EQ(png::ReadPng(bytes.data(), bytes.size(), &got, &reason), c.read) << reason;
    if (c.read) {
      EXPECT_EQ(got.Width, c.w);
      EXPECT_EQ(got.Height, c.h);
      EXPECT_EQ(got.Pixels.size(), size_t{c.w} * c.h);
    } else {
      EXPECT_FALSE(reason.empty());
      EXPECT_TRUE(got.Pixels.empty());
    }
  }
}

TEST(PngRead, DamagedFilesAreRefusedWithAReason) {
  Fixture f{16, 8, PNG_COLOR_TYPE_RGB, 8, false, std::vector<uint16_t>(16 * 8 * 3, 7)};
  const Bytes good = Encode(f);
  png::ReadPicture got;
  std::string reason;
  ASSERT_TRUE(png::ReadPng(good.data(), good.size(), &got, &reason)) << reason;

  Bytes bad_crc = good;
  bad_crc[29] ^= 0xFF;  // inside the IHDR's CRC
  Bytes wide = good;    // IHDR width 70,000: past the reader's limit (the CRC then fails too)
  // The width starts at byte 16, after the 8-byte signature and the chunk's length and type of 4
  // bytes each. It is stored high byte first: 0x00011170 is 70,000.
  wide[16] = 0, wide[17] = 1, wide[18] = 0x11, wide[19] = 0x70;
  // A 1-bit picture whose tEXt chunk claims 1.9 GB, the file ending inside it (a fuzzer found
  // that it made libpng allocate all of it).
  const Bytes huge_text = {0x89, 'P', 'N', 'G',  0x0d, 0x0a, 0x1a, 0x0a, 0,   0,   0,   0x0d, 'I',
                           'H',  'D', 'R', 0,    0,    0,    9,    0,    0,   0,   5,   1,    0,
                           0,    0,   1,   0xc8, 0x2f, 0xcb, 0x50, 0,    0,   0,   4,   'g',  't',
                           'E',  'X', 't', 'd',  'a',  't',  'e',  ':',  ')', 'c', 'r', 'P',  'N',
                           'G',  't', 'E', 'X',  't',  'd',  0x1a, 0x0a, 0,   '2'};
  // The cut file loses its last 20 bytes: the 12 of IEND, then the CRC and the final 4 data bytes
  // of the IDAT before it.
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {{"text chunk claiming 1.9 GB", huge_text},
               {"empty", {}},
               {"not a PNG", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0}},
               {"signature only", Bytes(good.begin(), good.begin() + 8)},
               {"cut inside the pixels", Bytes(good.begin(), good.begin() + good.size() - 20)},
               {"bad IHDR CRC", bad_crc},
               {"too wide", wide}};
  // The picture object still holds the pixels of the good file when the loop begins, so the first
  // refusal must also empty it. The reason is cleared each time so that an old message cannot
  // satisfy the check.
  for (const Case& c : cases) {
    reason.clear();
    EXPECT_FALSE(png::ReadPng(c.bytes.data(), c.bytes.size(), &got, &reason)) << c.what;
    EXPECT_FALSE(reason.empty()) << c.what;
    EXPECT_TRUE(got.Pixels.empty()) << c.what;
  }
}

}  // namespace
