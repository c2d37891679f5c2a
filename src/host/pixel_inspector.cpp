// SPDX-License-Identifier: GPL-3.0-or-later
// The pixel inspector's text.
#include "host/pixel_inspector.h"

#include <cstdio>

#include "host/screen_geometry.h"
#include "pc/vga.h"

namespace host {

// Treats the screen as rows of bytes: y * width + x finds the pixel's index, and three times that
// index finds its colour in the DAC table.
std::string InspectorText(int x, int y, const uint8_t pixels[pc::kVideoMemorySize],
                          const uint8_t dac[768]) {
  // Positions off the screen give an empty text, and the test must come before the array read.
  if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return std::string();
  const int index = pixels[y * kScreenWidth + x];
  const uint8_t* entry = dac + 3 * index;
  char text[80];
  std::snprintf(text, sizeof text, "%d, %d: index %d, #%02X%02X%02X (DAC %d %d %d)", x, y, index,
                pc::Dac6To8(entry[0]), pc::Dac6To8(entry[1]), pc::Dac6To8(entry[2]), entry[0],
                entry[1], entry[2]);
  return text;
}

}  // namespace host
