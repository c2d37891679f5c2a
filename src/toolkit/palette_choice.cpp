// SPDX-License-Identifier: GPL-3.0-or-later
// Palette selection of the toolkit, through the viewer's palette readers (their unscaled form) and
// the file services, so a name resolves as the viewer resolves it.
#include "toolkit/palette_choice.h"

#include <cstring>

#include "decoding/image_store.h"
#include "machine/files.h"
#include "pc/vga.h"
#include "pc/vga_dac.h"
#include "presentation/palette_files.h"

namespace toolkit {

namespace {

constexpr const char* kDefaultPaletteName = "paleta1.pal";

// F503: true when the file holds exactly 768 bytes and does not start with the JASC-PAL header
// line.
bool LooksRaw(const std::string& path) {
  machine::DiscardIoResult();
  machine::ByteFile file;
  if (!machine::OpenForReading(file, path)) {
    machine::DiscardIoResult();
    return false;
  }
  const uint32_t length = machine::Length(file);
  char head[9] = {0};
  const uint32_t got = machine::ReadBytes(file, head, 8);
  machine::CloseQuietly(file);
  return length == presentation::kRawPaletteSize &&
         !(got == 8 && std::memcmp(head, "JASC-PAL", 8) == 0);
}

// F502: the values before the scaling, read over an all-black palette.
bool ReadWith(const std::string& path, bool raw, PaletteChoice* out) {
  machine::DiscardIoResult();
  const uint8_t black[768] = {};
  decoding::StorePaletteBytes(0, black, sizeof black);
  const bool ok = raw ? presentation::ReadRawPalette(path) : presentation::ReadTextPalette(path);
  machine::DiscardIoResult();
  if (!ok) return false;
  std::memcpy(out->Rgb8, decoding::Store.Palette, sizeof out->Rgb8);
  out->Path = path;
  out->Raw = raw;
  out->Source = "file:" + path;
  return true;
}

}  // namespace

void VgaDefaultRgb8(uint8_t out[768]) {
  uint8_t dac[768];
  pc::DefaultPalette256(dac);
  for (int i = 0; i < 768; ++i) out[i] = pc::Dac6To8(dac[i]);
}

bool ReadPaletteFile(const std::string& path, PaletteChoice* out, std::string* error) {
  if (path.empty()) {
    *error = "no palette file named";
    return false;
  }
  if (ReadWith(path, LooksRaw(path), out)) return true;
  *error = "cannot be read as a palette";
  return false;
}

PaletteChoice DefaultPalette(const std::string& directory) {
  PaletteChoice choice;
  if (ReadWith(kDefaultPaletteName, false, &choice)) return choice;
  const std::string beside =
      (directory.empty() || directory.back() == '/' ? directory : directory + "/") +
      kDefaultPaletteName;
  if (!directory.empty() && ReadWith(beside, false, &choice)) return choice;
  choice = PaletteChoice();
  choice.Source = "vga-default";
  VgaDefaultRgb8(choice.Rgb8);
  return choice;
}

}  // namespace toolkit
