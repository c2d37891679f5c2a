// SPDX-License-Identifier: GPL-3.0-or-later
// Frame buffer, sprite blitter and present: the 320 x 200 off-screen frame, drawing sprites of the
// image store into it, the vertical retrace wait, and the copy to video memory at 0xA0000.
#pragma once
#include <cstdint>

#include "machine/video.h"

namespace presentation {

using machine::kScreenHeight;
using machine::kScreenWidth;
constexpr uint32_t kFrameSize = machine::kScreenBytes;  // the frame is a copy of the screen

// Anchor codes of DrawSprite, the same for both directions; any other code counts as kAnchorStart.
constexpr uint8_t kAnchorStart = 0;   // x names the left column, y the top row
constexpr uint8_t kAnchorCentre = 1;  // x, y name the centre (size halved, rounded down)
constexpr uint8_t kAnchorEnd = 2;     // x, y name the column right of / the row below the sprite

constexpr uint16_t kInputStatusPort = 0x3DA;  // VGA input status register 1
constexpr uint8_t kVerticalRetraceBit = 0x08;

extern uint8_t FrameBuffer[kFrameSize];

// Start state of the frame: all zero.
void StartFrame();

void ResetSprites();
void ClearFrame(uint8_t colour);
void DrawSprite(uint16_t index, int32_t x, int32_t y, uint8_t horizontal, uint8_t vertical,
                bool transparent);
void WaitVerticalRetrace();
void PresentFrame();

}  // namespace presentation
