// SPDX-License-Identifier: GPL-3.0-or-later
// Palette files of the toolkit, every format read, refused and written: JASC-PAL text, GIMP
// palette text (.gpl), Photoshop colour tables (.act, 768 bytes or 772 with the colour count and
// transparent index), raw 768 bytes, and PNG (its PLTE, or the first 256 pixels of a true-colour
// picture, row by row). The format is told from the bytes, never from the name.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace toolkit {

// kAct: 768 bytes (a raw palette is the same) or 772.
enum class PaletteFormat : uint8_t { kJasc, kGimp, kAct, kPng };

struct PaletteRead {
  PaletteFormat Format = PaletteFormat::kAct;
  uint16_t Colours = 0;       // the entries the file holds (1 to 256)
  uint8_t Rgb8[768] = {};     // 8-bit red, green, blue; black past Colours
  int TransparentIndex = -1;  // a 772-byte .act's transparent index, else -1
};

// What each format is called in messages ("JASC-PAL", "GIMP palette", ...).
const char* PaletteFormatName(PaletteFormat format);

// The palette in the bytes of a file. False with the reason, which says what was expected, when
// the bytes are none of the formats, or one of them cut short, overlong or out of range.
bool ParsePalette(const std::string& bytes, PaletteRead* out, std::string* reason);

// The palette file `path`, read with a bound (no palette file is larger than 16 MiB). False with
// the reason (without the name).
bool ReadPaletteBytesOf(const std::string& path, PaletteRead* out, std::string* reason);

// "pal", "gpl", "act", "png" (and a file name's extension in either case).
bool PaletteFormatOfWord(const std::string& word, PaletteFormat* out);

// The file of `format` for the 256 colours: JASC-PAL with 256 entries (CR LF lines, single
// spaces, as the viewer reads it); a GIMP palette of 16 columns; a .act of 768 bytes, or 772 with
// the count 256 and `transparent_index` when it is 0 to 255; a 16 x 16 indexed PNG whose pixel
// (x, y) is index 16 y + x. `name` goes into the GIMP palette's Name line.
bool WritePalette(PaletteFormat format, const uint8_t rgb8[768], int transparent_index,
                  const std::string& name, std::string* out, std::string* reason);

}  // namespace toolkit
