// SPDX-License-Identifier: GPL-3.0-or-later
// The BMP reader's RLE8 decoder: reads the run-length coded pixels of an 8-bit BMP through the
// reader's pixel buffer and places them in a picture, top row first.
#include "converter/rle8_decoder.h"

#include <algorithm>
#include <cstring>

namespace converter {
namespace {

// A read position in the coded data, refilled from the input a buffer at a time.
struct Cursor {
  machine::ByteFile& File;
  BmpImage& Image;
  const uint8_t* At;
  const uint8_t* End;
};

constexpr char kPastLastRow[] = "its RLE8 data runs past the last row";
constexpr char kPastRow[] = "its RLE8 data runs past the end of a row";
constexpr char kEndsEarly[] = "its RLE8 data ends before the picture is complete";

// The next byte of the coded data; false at the end of the file.
inline bool NextByte(Cursor& cursor, uint8_t& value) {
  if (cursor.At == cursor.End) {
    const uint32_t fill =
        machine::ReadBytes(cursor.File, cursor.Image.PixelData, sizeof(cursor.Image.PixelData));
    if (fill == 0) return false;
    cursor.At = cursor.Image.PixelData;
    cursor.End = cursor.Image.PixelData + fill;
  }
  value = *cursor.At++;
  return true;
}

}  // namespace

// F35: RLE8 decoded in full; data past the padded row or the last row is refused.
const char* DecodeRle8(machine::ByteFile& file, BmpImage& image, uint8_t* picture) {
  const uint32_t width = image.ImageWidth;
  const uint32_t height = image.ImageHeight;
  // Some writers code the whole stored row, fill bytes included: runs may reach the padded width,
  // and what lies past the picture's width is dropped. Past the padded width is an error.
  const uint32_t row_limit = width + image.RowFill;
  std::memset(picture, 0, width * height);  // pixels the data never sets are index 0
  Cursor cursor = {file, image, image.PixelData, image.PixelData};

  // (x, y) is the next pixel, y counting stored rows from the bottom row up; `row` is the start of
  // row y in the picture. The position may reach the end of a row (x = row_limit) and the row
  // above the picture (y = height), but no pixel is ever placed there.
  uint32_t x = 0;
  uint32_t y = 0;
  uint8_t* row = picture + (height - 1) * width;
  while (true) {
    uint8_t count = 0;
    uint8_t code = 0;
    if (!NextByte(cursor, count) || !NextByte(cursor, code)) break;
    if (count > 0) {  // an encoded run: `count` pixels of colour `code`
      if (y >= height) return kPastLastRow;
      if (x + count > row_limit) return kPastRow;
      const uint32_t end = std::min<uint32_t>(x + count, width);
      for (uint32_t i = x; i < end; ++i) row[i] = code;
      x += count;
      continue;
    }
    if (code == 0) {  // end of line
      if (y >= height) return kPastLastRow;
      x = 0;
      ++y;
      row -= width;          // only used while y < height
    } else if (code == 1) {  // end of bitmap
      return nullptr;
    } else if (code == 2) {  // delta: move right and up
      uint8_t dx = 0;
      uint8_t dy = 0;
      if (!NextByte(cursor, dx) || !NextByte(cursor, dy)) break;
      if (x + dx > row_limit) return kPastRow;
      if (y + dy > height) return kPastLastRow;
      x += dx;
      y += dy;
      row -= size_t{dy} * width;
    } else {  // an absolute run of `code` pixels, padded to an even length
      if (y >= height) return kPastLastRow;
      if (x + code > row_limit) return kPastRow;
      for (uint32_t i = 0; i < code; ++i, ++x) {
        uint8_t value = 0;
        if (!NextByte(cursor, value)) return kEndsEarly;
        if (x < width) row[x] = value;
      }
      uint8_t pad = 0;
      if ((code & 1) != 0 && !NextByte(cursor, pad)) break;
    }
  }
  // The data ended without an end of bitmap: good only when the last row is complete.
  const bool complete = y >= height || (y == height - 1 && x >= width);
  return complete ? nullptr : kEndsEarly;
}

}  // namespace converter
