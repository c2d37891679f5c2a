// SPDX-License-Identifier: GPL-3.0-or-later
// Which palette a command uses, and finding it: --palette FILE (any format the toolkit reads),
// else paleta1.pal, found case-insensitively as the viewer finds it, from the current directory
// and then from a second directory (export: the picture's own; import: the output's), else the
// VGA mode-13h default palette where a command takes it. GRF pictures bring their own.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "toolkit/palette_files.h"

namespace toolkit {

struct PaletteChoice {
  std::string Source;  // "file:PATH" or "vga-default" ("own" is the GRF's, set by the export)
  std::string Path;    // the file read; empty for the VGA default
  PaletteFormat Format = PaletteFormat::kJasc;
  uint8_t Rgb8[768] = {};
  int TransparentIndex = -1;  // a 772-byte .act's
  // Why the palette file found could not be used (its Source and Path say which file); empty
  // when it was read.
  std::string Error;
};

// Reads `path` in any palette format (palette_files.h). A JASC-PAL file named paleta1.pal or
// paleta2.pal, which the viewer reads itself, is refused when the viewer's reader would give
// other colours (an entry count other than 256, values not between single spaces): the toolkit
// never uses colours other than those the viewer shows. False with the reason.
bool ReadPaletteFile(const std::string& path, PaletteChoice* out, std::string* error);

// The host path that paleta1.pal resolves to in `directory` ("" or "." for the current one) when
// such a file exists there, in any case of its letters; else "".
std::string FindDefaultPaletteIn(const std::string& directory);

// paleta1.pal from the current directory, else from `directory`, else the VGA default palette
// widened from 6 to 8 bits as the screenshots are. A paleta1.pal that is found but is not a
// palette gives its path, Source and Error.
PaletteChoice DefaultPalette(const std::string& directory);

// The default palette of each directory, chosen once per directory for a whole command.
class DirectoryPalettes {
 public:
  const PaletteChoice& Of(const std::string& directory);

 private:
  std::map<std::string, PaletteChoice> by_directory_;
};

// The VGA BIOS's 256 colours of mode 13h widened to 8 bits.
void VgaDefaultRgb8(uint8_t out[768]);

}  // namespace toolkit
