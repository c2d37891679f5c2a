// SPDX-License-Identifier: GPL-3.0-or-later
// The BMP reader's RLE8 decoder.
#pragma once
#include <cstdint>

#include "converter/bmp_reader.h"

namespace converter {

// Decodes the RLE8 pixel data from the current position of `file` into `picture` (ImageWidth x
// ImageHeight of `image`, top row first), reading through image.PixelData. Null when the data is
// a valid picture of that size, else the reason it is not.
const char* DecodeRle8(machine::ByteFile& file, BmpImage& image, uint8_t* picture);

}  // namespace converter
