// SPDX-License-Identifier: GPL-3.0-or-later
// The palette an export is written with: --palette FILE (JASC-PAL text or a raw 768-byte palette,
// read by the viewer's own readers), else paleta1.pal from the current directory, else from the
// picture's own directory, else the VGA mode-13h default palette. GRF pictures bring their own.
#pragma once
#include <cstdint>
#include <string>

namespace toolkit {

struct PaletteChoice {
  std::string Source;  // "file:PATH" or "vga-default" ("own" is the GRF's, set by the export)
  std::string Path;    // the file read; empty for the VGA default
  bool Raw = false;    // read as a raw 768-byte palette, else as JASC-PAL text
  uint8_t Rgb8[768] = {};
};

// Reads `path` as the viewer's readers do, from an all-black palette, and keeps the values they
// put into the palette before its 6-bit scaling. A file whose first line is not "JASC-PAL" and
// that is exactly 768 bytes long is a raw palette; every other file is read as text. False with
// the reason when the file cannot be read.
bool ReadPaletteFile(const std::string& path, PaletteChoice* out, std::string* error);

// paleta1.pal from the current directory, else from `directory`, else the VGA default palette
// widened from 6 to 8 bits as the screenshots are.
PaletteChoice DefaultPalette(const std::string& directory);

// The VGA BIOS's 256 colours of mode 13h widened to 8 bits.
void VgaDefaultRgb8(uint8_t out[768]);

}  // namespace toolkit
