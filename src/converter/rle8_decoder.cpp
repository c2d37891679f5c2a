// The converter's RLE8 decoder: reads the run-length coded pixels of an 8-bit BMP through RowBuffer
// and places them in Conversion.Picture, top row first. Depends on the file services.
#include <algorithm>
#include <cstring>

#include "converter/conversion.h"

namespace converter {
namespace {

// The next byte of the coded data; false at the end of the file.
bool NextByte(uint8_t& value) {
  if (Conversion.BufferPos == Conversion.BufferFill) {
    Conversion.BufferFill = machine::ReadBytes(Conversion.InputFile, Conversion.RowBuffer,
                                               sizeof(Conversion.RowBuffer));
    Conversion.BufferPos = 0;
    if (Conversion.BufferFill == 0) return false;
  }
  value = Conversion.RowBuffer[Conversion.BufferPos++];
  return true;
}

// The place of pixel (x, y) in Picture, y counting stored rows from the bottom; x < width.
uint8_t* RowAt(uint32_t x, uint32_t y) {
  const uint32_t width = Conversion.ImageWidth;
  return Conversion.Picture + (Conversion.ImageHeight - 1u - y) * width + x;
}

}  // namespace

bool DecodeRle8() {
  const uint32_t width = Conversion.ImageWidth;
  const uint32_t height = Conversion.ImageHeight;
  // Some writers code the whole stored row, fill bytes included: runs may reach the padded width,
  // and what lies past the picture's width is dropped. Past the padded width is an error.
  const uint32_t row_limit = width + Conversion.RowFill;
  std::memset(Conversion.Picture, 0, width * height);  // pixels the data never sets are index 0
  Conversion.BufferFill = 0;
  Conversion.BufferPos = 0;

  // (x, y) is the next pixel, y counting stored rows from the bottom row up. The position may
  // reach the end of a row (x = row_limit) and the row above the picture (y = height), but no
  // pixel is ever placed there.
  uint32_t x = 0;
  uint32_t y = 0;
  while (true) {
    uint8_t count = 0;
    uint8_t code = 0;
    if (!NextByte(count) || !NextByte(code)) break;
    if (count > 0) {  // an encoded run: `count` pixels of colour `code`
      if (y >= height || x + count > row_limit) return false;
      if (x < width) std::memset(RowAt(x, y), code, std::min<uint32_t>(count, width - x));
      x += count;
      continue;
    }
    if (code == 0) {  // end of line
      if (y >= height) return false;
      x = 0;
      ++y;
    } else if (code == 1) {  // end of bitmap
      return true;
    } else if (code == 2) {  // delta: move right and up
      uint8_t dx = 0;
      uint8_t dy = 0;
      if (!NextByte(dx) || !NextByte(dy)) break;
      if (x + dx > row_limit || y + dy > height) return false;
      x += dx;
      y += dy;
    } else {  // an absolute run of `code` pixels, padded to an even length
      if (y >= height || x + code > row_limit) return false;
      for (uint32_t i = 0; i < code; ++i, ++x) {
        uint8_t value = 0;
        if (!NextByte(value)) return false;
        if (x < width) *RowAt(x, y) = value;
      }
      uint8_t pad = 0;
      if ((code & 1) != 0 && !NextByte(pad)) break;
    }
  }
  // The data ended without an end of bitmap: good only when the last row is complete.
  return y >= height || (y == height - 1 && x >= width);
}

}  // namespace converter
