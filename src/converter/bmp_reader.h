// SPDX-License-Identifier: GPL-3.0-or-later
// The one BMP reader of the project (the converter's, also used by the toolkit): tests an 8-bit BMP
// of at most 320 x 200 pixels, reads its colour table and gives its pixels top row first. A refused
// file is a false result with the reason in plain English; the reader never ends the program.
#pragma once
#include <cstdint>
#include <string>

#include "machine/files.h"

namespace converter {

constexpr uint16_t kMaxWidth = 320;
constexpr uint16_t kMaxHeight = 200;
constexpr uint32_t kMaxPixels = uint32_t{kMaxWidth} * kMaxHeight;  // 64,000
// Stored rows are padded to a multiple of 4 bytes; 320 is one, so no stored picture of an accepted
// size is larger than 64,000 bytes either.
constexpr uint32_t kMaxStoredPixels = kMaxPixels;

// How the BMP stores its pixels.
enum PixelCoding : uint8_t {
  kRows = 0,  // uncompressed rows, each padded to a multiple of 4 bytes
  kRle8 = 1,  // 8-bit run-length coding
};

// What the reader found in a BMP, and the buffers it reads through.
struct BmpImage {
  uint32_t PixelDataOffset;
  uint16_t ImageWidth;
  uint16_t ImageHeight;
  uint16_t ColourCount;         // entries read from the BMP's colour table
  uint8_t ColourTable[256][4];  // red, green, blue, 0; entries from ColourCount on are 0
  uint8_t RowFill;              // 0 to 3
  uint8_t Coding;               // PixelCoding
  bool TopDown;                 // rows stored top row first
  uint8_t Header[64];           // the file header and the part of the info header that is used
  uint8_t RowBuffer[1024];      // the colour table as stored
  uint8_t PixelData[kMaxStoredPixels];  // the stored rows; the RLE8 decoder's input buffer
  char Reason[160];  // why the file was refused ("24 bits per pixel; ..."); empty after success
};

// Reads and tests the headers of the BMP open in `file` (at byte 0) and its colour table. Every
// field of `image` is set; uncompressed rows must all lie within the file. False with
// image.Reason when the file is refused.
bool ReadBmpHeader(machine::ByteFile& file, BmpImage& image);

// After ReadBmpHeader: the pixels, ImageWidth x ImageHeight bytes top row first, into `picture`
// (pixels the RLE8 data never sets are 0). False with image.Reason when the data is refused.
bool ReadBmpPixels(machine::ByteFile& file, BmpImage& image, uint8_t* picture);

// Both steps on the file `name`, opened and closed here, for callers that want the picture and
// nothing else: `picture` holds kMaxPixels bytes. False with image.Reason (also when the file
// cannot be opened: "cannot be read: Permission denied"). Leaves no pending I/O result.
bool ReadBmpFile(const std::string& name, BmpImage& image, uint8_t* picture);

}  // namespace converter
