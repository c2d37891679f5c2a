// SPDX-License-Identifier: GPL-3.0-or-later
// Writers of the six kinds: sprite pixels in, the bytes of the file out. Pure functions with no
// file services; each refuses (false, with a short reason) what the loader could not read back as
// the same sprites, and writes nothing then.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace encoding {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kScreenWidth = 320;
constexpr uint16_t kScreenHeight = 200;
constexpr uint16_t kPckWidth = 31;
constexpr uint32_t kMaxRawPixels =
    65535;                                // GRF and OBR: the loader reads them with a 16-bit length
constexpr uint32_t kPoolSize = 1048576;   // the loader's pixel pool
constexpr uint16_t kMaxPckSprites = 512;  // a TAB holds at most 1,024 bytes
constexpr uint8_t kTransparent = 255;     // SPK and PCK
constexpr uint8_t kPckUnstorable = 254;   // no PCK literal can hold it

// The tallest pictures whose pixels the loader's pool can hold (a PCK record decodes one
// transparent pixel past its sprite).
constexpr uint32_t kMaxSpkHeight = kPoolSize / kScreenWidth;     // 3,276
constexpr uint32_t kMaxPckHeight = (kPoolSize - 1) / kPckWidth;  // 33,825

// One picture: Width x Height palette indices, rows top first, no fill between rows.
struct Picture {
  uint32_t Width = 0;
  uint32_t Height = 0;
  Bytes Pixels;
};

// One PCK sprite: 31 pixels wide; TopOffset rows of empty space above it.
struct PckSprite {
  uint32_t Height = 0;
  uint8_t TopOffset = 0;
  Bytes Pixels;  // 31 x Height; each 0 to 253 or 255 (transparent)
};

struct PckFiles {
  Bytes Pck;
  Bytes Tab;  // one 16-bit little-endian offset per sprite
};

// SCR: exactly 320 x 200; the file is the 64,000 pixels.
bool EncodeScr(const Picture& picture, Bytes* out, std::string* reason);
// OBR: 1 x 1 to 65,535 pixels; width and height big-endian, then the pixels.
bool EncodeObr(const Picture& picture, Bytes* out, std::string* reason);
// GRF: as OBR, with width - 1 and height - 1 in the header, a 0 byte, then the 768 palette bytes
// (8-bit red, green, blue) before the pixels.
bool EncodeGrf(const Picture& picture, const uint8_t palette_rgb8[768], Bytes* out,
               std::string* reason);
// F568: OBR and GRF pictures without pixels, which the loader reads as pictures of that size (one
// of width and height 0, both at most 65,535): an exported empty picture comes back as it was.
bool EncodeEmptyObr(uint32_t width, uint32_t height, Bytes* out, std::string* reason);
bool EncodeEmptyGrf(uint32_t width, uint32_t height, const uint8_t palette_rgb8[768], Bytes* out,
                    std::string* reason);
// DAT: a picture tile_width wide (16, 32 or 160), at least one row; the file is the pixels.
bool EncodeDat(const Picture& picture, uint16_t tile_width, Bytes* out, std::string* reason);
// SPK: 320 wide, any height the pool holds (0 gives just the end code). Canonical runs, see
// encoders.cpp.
bool EncodeSpk(const Picture& picture, Bytes* out, std::string* reason);
// PCK and its TAB: 1 to 512 sprites, each record starting within the first 65,536 bytes.
// Canonical runs, see encoders.cpp.
bool EncodePck(const std::vector<PckSprite>& sprites, PckFiles* out, std::string* reason);

// A PCK and its TAB from records as EncodePckRecord gives them, each right after the one before.
bool AssemblePck(const std::vector<Bytes>& records, PckFiles* out, std::string* reason);

// The record of one PCK sprite (top offset, runs, end code).
bool EncodePckRecord(const PckSprite& sprite, Bytes* out, std::string* reason);

}  // namespace encoding
