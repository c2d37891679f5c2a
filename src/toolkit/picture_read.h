// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the pictures that import takes, PNG (any colour type and depth) or 8-bit BMP, into
// pixels: palette indices with the picture's own palette and transparency, or 8-bit RGBA. Bounded:
// only regular files are read, the type is told from the first bytes, and the size in the header
// is checked before any pixel is decoded.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace toolkit {

struct Picture {
  uint32_t Width = 0;
  uint32_t Height = 0;
  bool Indexed = false;
  std::vector<uint8_t> Pixels;  // one index per pixel, or red, green, blue, alpha
  // Indexed only: the palette as stored (black after PaletteCount), and the alpha of each entry as
  // the PNG's tRNS gives it (opaque past AlphaCount; a BMP has none).
  uint16_t PaletteCount = 0;
  uint8_t Palette[768] = {};
  uint16_t AlphaCount = 0;
  uint8_t Alpha[256] = {};
  std::string Sha256;  // of the file's bytes (standard input: of the bytes the picture took)
};

// Called with the size a picture's header gives, before its pixels are decoded: the reason to
// refuse it, or "" to go on.
using SizeCheck = std::function<std::string(uint32_t width, uint32_t height)>;

// The path that stands for standard input.
constexpr const char kStandardInputName[] = "-";

// Reads the picture file `path` (standard input for "-": a PNG). False with a short reason
// (without the name) when it is not a regular file, neither a PNG nor a BMP, refused by `check`,
// or refused by its reader.
// Told, before a true-colour PNG is decoded, its size and the file's length (0 for standard
// input), so that the caller may make ready what the picture will need while it decodes.
using TrueColourAhead =
    std::function<void(uint32_t width, uint32_t height, uint64_t file_bytes)>;

bool ReadPictureFile(const std::string& path, const SizeCheck& check, Picture* out,
                     std::string* reason, const TrueColourAhead& ahead = nullptr);

// The pixels as RGBA: an indexed picture through its palette and alpha (an index past the palette
// is opaque black).
std::vector<uint8_t> RgbaOf(const Picture& picture);

}  // namespace toolkit
