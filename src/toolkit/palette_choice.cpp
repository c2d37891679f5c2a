// SPDX-License-Identifier: GPL-3.0-or-later
// Palette selection of the toolkit: the formats through palette_files, the name lookups through
// the file services (so paleta1.pal resolves as the viewer resolves it), and the viewer's own
// text reader for the comparison with what the viewer shows.
#include "toolkit/palette_choice.h"

#include <cstring>

#include "decoding/image_store.h"
#include "machine/files.h"
#include "paths/paths.h"
#include "pc/vga.h"
#include "pc/vga_dac.h"
#include "presentation/palette_files.h"
#include "toolkit/input_file.h"

namespace toolkit {

namespace {

constexpr const char* kDefaultPaletteName = "paleta1.pal";

bool IsViewerPaletteName(const std::string& path) {
  std::string name = paths::NameOf(path);
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return name == "paleta1.pal" || name == "paleta2.pal";
}

// F560: what the viewer's text reader makes of the file, over an all-black palette (F502); false
// when it cannot open it.
bool ViewerReading(const std::string& path, uint8_t rgb8[768]) {
  machine::DiscardIoResult();
  const uint8_t black[768] = {};
  decoding::StorePaletteBytes(0, black, sizeof black);
  const bool ok = presentation::ReadTextPalette(path);
  machine::DiscardIoResult();
  if (ok) std::memcpy(rgb8, decoding::Store.Palette, 768);
  return ok;
}

}  // namespace

void VgaDefaultRgb8(uint8_t out[768]) {
  uint8_t dac[768];
  pc::DefaultPalette256(dac);
  for (int i = 0; i < 768; ++i) out[i] = pc::Dac6To8(dac[i]);
}

bool ReadPaletteFile(const std::string& path, PaletteChoice* out, std::string* error) {
  *out = PaletteChoice();
  if (path.empty()) {
    *error = "no palette file named";
    return false;
  }
  out->Path = path;
  out->Source = "file:" + path;
  PaletteRead read;
  if (!ReadPaletteBytesOf(path, &read, error)) {
    out->Error = *error;
    return false;
  }
  if (read.Format == PaletteFormat::kJasc && IsViewerPaletteName(path)) {
    uint8_t viewer[768];
    if (ViewerReading(path, viewer) && std::memcmp(viewer, read.Rgb8, 768) != 0) {
      int k = 0;
      while (std::memcmp(viewer + 3 * k, read.Rgb8 + 3 * k, 3) == 0) ++k;
      auto rgb = [](const uint8_t* p) {
        return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
      };
      *error = "the viewer reads this JASC-PAL file otherwise (colour " + std::to_string(k) +
               " is " + rgb(read.Rgb8 + 3 * k) + " in the file, " + rgb(viewer + 3 * k) +
               " in the viewer): the viewer takes 256 lines of red, green and blue between single "
               "spaces, as dosgfx palette --format pal writes them";
      out->Error = *error;
      return false;
    }
  }
  out->Format = read.Format;
  std::memcpy(out->Rgb8, read.Rgb8, 768);
  out->TransparentIndex = read.TransparentIndex;
  return true;
}

std::string FindDefaultPaletteIn(const std::string& directory) {
  const std::string name = directory.empty() || directory == "."
                               ? std::string(kDefaultPaletteName)
                               : paths::Join(directory, kDefaultPaletteName);
  const std::string host = machine::HostPath(name);
  InputFile file;
  std::string reason;
  if (file.Open(host, &reason)) return host;
  // Anything of that name that exists but cannot be read is found too, so that the reason is told.
  return reason.find("No such file") != std::string::npos ||
                 reason.find("Path not found") != std::string::npos
             ? std::string()
             : host;
}

PaletteChoice DefaultPalette(const std::string& directory) {
  PaletteChoice choice;
  std::string path = FindDefaultPaletteIn("");
  if (path.empty() && !directory.empty()) path = FindDefaultPaletteIn(directory);
  if (!path.empty()) {
    std::string error;
    ReadPaletteFile(path, &choice, &error);
    return choice;
  }
  choice.Source = "vga-default";
  VgaDefaultRgb8(choice.Rgb8);
  return choice;
}

const PaletteChoice& DirectoryPalettes::Of(const std::string& directory) {
  const auto found = by_directory_.find(directory);
  if (found != by_directory_.end()) return found->second;
  return by_directory_.emplace(directory, DefaultPalette(directory)).first->second;
}

}  // namespace toolkit
