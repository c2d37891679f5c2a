// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of the window's title, built from what the program says it shows (pc::Shown): the
// file, its page and its palette, or the pixel under the pointer. Portable (no SDL): every host
// shows the same text, a window's title or a line under a canvas.
#pragma once
#include <cstdint>
#include <string>

#include "pc/desktop.h"
#include "pc/memory.h"

namespace host {

// "viewer — DIR/NAME, page P of N, PALETTE (does not load)": the page for a sprite page layout
// only, PALETTE one of paleta1.pal, paleta2.pal, own palette, VGA colours, and the last part for
// the failure screen. "viewer — DIR" while the catalogue is empty; "viewer" before the program
// has said what it shows. Valid UTF-8 whatever the bytes of the names.
std::string ShownTitle(const pc::ShownState& shown);

// "viewer — NAME — x, y: index I, #RRGGBB (DAC r g b)" for the pixel (x, y) of the screen whose
// bytes are `pixels` and whose DAC is `dac` (InspectorText), NAME the file shown ("viewer — x, y:
// ..." while there is none).
std::string InspectorTitle(const pc::ShownState& shown, int x, int y,
                           const uint8_t pixels[pc::kVideoMemorySize], const uint8_t dac[768]);

}  // namespace host
