// SPDX-License-Identifier: GPL-3.0-or-later
// PNG reading with libpng: every colour type and bit depth that libpng reads, to either palette
// indices (an indexed picture, with its PLTE and tRNS as stored) or 8-bit RGBA. libpng's errors
// come back as a reason text; nothing is printed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace png {

// Pictures larger than this are refused before their pixels are decoded.
constexpr uint32_t kMaxReadSide = 65535;
constexpr uint64_t kMaxReadPixels = uint64_t{1} << 24;

struct ReadPicture {
  uint32_t Width = 0;
  uint32_t Height = 0;
  // Indexed: one index byte per pixel (bit depths below 8 unpacked). Otherwise 4 bytes per pixel,
  // red, green, blue, alpha (16-bit samples scaled to 8 bits, grey widened, tRNS made alpha).
  bool Indexed = false;
  std::vector<uint8_t> Pixels;
  // Indexed only: the PLTE entries as stored (red, green, blue), and the tRNS alphas as stored
  // (entries past AlphaCount are opaque).
  uint16_t PaletteCount = 0;
  uint8_t Palette[256][3] = {};
  uint16_t AlphaCount = 0;
  uint8_t Alpha[256] = {};
};

// The width and height in the IHDR chunk, which a PNG must hold first (bytes 16 to 23), read
// without decoding anything. False when data[0, size) does not begin with a PNG signature and an
// IHDR chunk.
bool ReadPngSize(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height);

// Where a PNG's bytes come from: fills up to `count` bytes and returns how many it delivered
// (0 at the end of the data).
using ReadSource = size_t (*)(void* context, uint8_t* destination, size_t count);

// Decodes a PNG pulled from `source`, as ReadPng does; `max_pixels` (at most kMaxReadPixels) is
// checked before the pixels are decoded.
bool ReadPngFrom(ReadSource source, void* context, uint64_t max_pixels, ReadPicture* out,
                 std::string* reason);

// Decodes the PNG in data[0, size). False, with a short reason, when it is not a PNG that libpng
// reads, or is larger than the limits above.
bool ReadPng(const uint8_t* data, size_t size, ReadPicture* out, std::string* reason);

// The picture's pixels as 8-bit RGBA (an indexed picture through its PLTE and tRNS; an index past
// the PLTE is opaque black).
std::vector<uint8_t> ToRgba(const ReadPicture& picture);

}  // namespace png
