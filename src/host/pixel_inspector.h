// SPDX-License-Identifier: GPL-3.0-or-later
// The pixel inspector of the window title: what the pixel under the pointer holds, as the screen
// shows it (its index in video memory and that entry of the DAC).
#pragma once
#include <cstdint>
#include <string>

#include "pc/memory.h"

namespace host {

// "x, y: index I, #RRGGBB (DAC r g b)" for the pixel (x, y) of a 320 x 200 screen whose bytes are
// `pixels` and whose DAC entries (6-bit, three a colour) are `dac`; the #RRGGBB colour is the DAC
// entry widened to 8 bits as the monitor shows it.
std::string InspectorText(int x, int y, const uint8_t pixels[pc::kVideoMemorySize],
                          const uint8_t dac[768]);

}  // namespace host
