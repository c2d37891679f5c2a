// SPDX-License-Identifier: GPL-3.0-or-later
// PNG writing with libpng: 8-bit indexed pictures (colour type 3, a 256-entry PLTE in palette
// order, optionally a tRNS that makes one index transparent) and 8-bit RGB pictures, into a file
// descriptor or into memory. libpng's errors and warnings come back as a reason text; nothing is
// printed.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace png {

constexpr int kNoTransparency = -1;

// Where the encoded bytes go: an open file descriptor (written with write(2), not closed), or a
// byte vector that the bytes are appended to.
struct Sink {
  int Fd = -1;
  std::vector<uint8_t>* Bytes = nullptr;
};

// An 8-bit indexed PNG of width x height (both at least 1), rows of `width` index bytes one after
// the other, no interlace, zlib's default compression and no filter. The PLTE holds the 256
// colours of palette_rgb8 (red, green, blue of entry 0 first). With transparent_index 0 to 255 a
// tRNS chunk of 256 entries makes that index fully transparent and every other one opaque. False,
// with a short reason in *error, when libpng or the write fails.
bool WriteIndexed(const Sink& sink, const uint8_t* pixels, uint32_t width, uint32_t height,
                  const uint8_t palette_rgb8[768], int transparent_index, std::string* error);

// An 8-bit RGB PNG (colour type 2), rows of 3 x width bytes, no interlace.
bool WriteRgb(const Sink& sink, const uint8_t* rgb, uint32_t width, uint32_t height,
              std::string* error);

// The same, with the rows asked for one at a time, top to bottom: row(y) returns the 3 x width
// bytes of row y, which must stay valid until the next call. A picture need not be held whole.
using RowSource = std::function<const uint8_t*(uint32_t y)>;
bool WriteRgbRows(const Sink& sink, uint32_t width, uint32_t height, const RowSource& row,
                  std::string* error);

}  // namespace png
