// SPDX-License-Identifier: GPL-3.0-or-later
// The title texts.
#include "host/title_text.h"

#include "host/pixel_inspector.h"
#include "paths/paths.h"
#include "paths/utf8_text.h"

namespace host {

using paths::ValidUtf8;

namespace {

// Builds the window's titles by joining parts to a fixed program name. File and directory names
// pass through ValidUtf8, since names on disk may hold arbitrary bytes; the pixel's part comes
// from InspectorText.
const char kDash[] = " \u2014 ";

const char* PaletteText(pc::ShownPalette palette) {
  switch (palette) {
    case pc::ShownPalette::File1:
      return "paleta1.pal";
    case pc::ShownPalette::File2:
      return "paleta2.pal";
    case pc::ShownPalette::Own:
      return "own palette";
    // Leaves the switch for the common return, which also serves a value outside the enumeration.
    case pc::ShownPalette::VgaColours:
      break;
  }
  return "VGA colours";
}

}  // namespace

std::string ShownTitle(const pc::ShownState& shown) {
  std::string title = "viewer";
  if (!shown.Reported) return title;
  title += kDash;
  // Without a file name there is no page, palette or load state to tell.
  if (shown.Name.empty()) return title + ValidUtf8(shown.Directory);
  title += ValidUtf8(paths::Join(shown.Directory, shown.Name));
  if (shown.PageCount != 0) {
    title += ", page " + std::to_string(shown.Page) + " of " + std::to_string(shown.PageCount);
  }
  title += std::string(", ") + PaletteText(shown.Palette);
  if (!shown.Loads) title += " (does not load)";
  return title;
}

std::string InspectorTitle(const pc::ShownState& shown, int x, int y,
                           const uint8_t pixels[pc::kVideoMemorySize], const uint8_t dac[768]) {
  std::string title = std::string("viewer") + kDash;
  if (!shown.Name.empty()) title += ValidUtf8(shown.Name) + kDash;
  // For a position off the screen InspectorText is empty, so the title then ends in the dash.
  return title + InspectorText(x, y, pixels, dac);
}

}  // namespace host
