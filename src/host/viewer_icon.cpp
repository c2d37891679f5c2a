// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's icon.
#include "host/viewer_icon.h"

namespace host {

namespace {

void Fill(uint32_t* argb, int x0, int y0, int x1, int y1, uint32_t colour) {
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) argb[y * kIconSide + x] = colour;
  }
}

}  // namespace

void DrawViewerIcon(uint32_t argb[kIconSide * kIconSide]) {
  Fill(argb, 0, 0, kIconSide, kIconSide, 0x00000000u);
  Fill(argb, 10, 26, 22, 29, 0xFF2A2A33u);  // foot
  Fill(argb, 14, 23, 18, 26, 0xFF2A2A33u);  // neck
  Fill(argb, 1, 2, 31, 24, 0xFF1C1C22u);    // bezel edge
  Fill(argb, 2, 3, 30, 23, 0xFF4A4A57u);    // bezel
  Fill(argb, 4, 5, 28, 21, 0xFF000000u);    // screen
  // Six hues across, four brightnesses down: 4 x 4 cells with a black line between.
  static const uint32_t kHues[6] = {0xFF0000u, 0xFFFF00u, 0x00FF00u,
                                    0x00FFFFu, 0x0000FFu, 0xFF00FFu};
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 6; ++column) {
      const uint32_t hue = kHues[column];
      const uint32_t level = 255 - 60 * row;
      const uint32_t colour = 0xFF000000u | (((hue >> 16) & 0xFF) * level / 255) << 16 |
                              (((hue >> 8) & 0xFF) * level / 255) << 8 | (hue & 0xFF) * level / 255;
      Fill(argb, 4 + 4 * column, 5 + 4 * row, 7 + 4 * column, 8 + 4 * row, colour);
    }
  }
  // The inspected cell: a white frame around the second cell of the second row.
  Fill(argb, 7, 8, 12, 9, 0xFFFFFFFFu);
  Fill(argb, 7, 12, 12, 13, 0xFFFFFFFFu);
  Fill(argb, 7, 8, 8, 13, 0xFFFFFFFFu);
  Fill(argb, 11, 8, 12, 13, 0xFFFFFFFFu);
}

}  // namespace host
