// SPDX-License-Identifier: GPL-3.0-or-later
// The arithmetic of the monitor window: the 4:3 letterbox that a 320 x 200 mode-13h screen fills,
// the integer pre-scale that keeps its pixels crisp and even, and the window's first size. Pure.
#pragma once
#include "pc/memory.h"

namespace host {

using pc::kScreenHeight;  // the mode-13h screen
using pc::kScreenWidth;

// The pre-scaled screen is kept within 8 x 320 by 8 x 200 pixels.
constexpr int kMaxPreScale = 8;

struct ScreenRect {
  int X, Y, W, H;
};

// The largest 4:3 rectangle centred in an output of `width` x `height` pixels.
ScreenRect LetterboxRect(int width, int height);

// The integer factor by which the 320 x 200 screen is enlarged with nearest-neighbour sampling
// before it is filtered down to `rect`: the smallest one that covers the rectangle in both
// directions, so that the smoothing pass only ever shrinks (1 to kMaxPreScale).
int PreScaleFactor(const ScreenRect& rect);

// The first window size: the largest of 1280 x 960, 960 x 720, 640 x 480 and 320 x 240 that fits
// a desktop area of `usable_width` x `usable_height` with room for the window's frame; 320 x 240
// when none fits; 960 x 720 when the desktop is unknown (a size of 0).
void InitialWindowSize(int usable_width, int usable_height, int* width, int* height);

// The largest window drawable the monitor allows: the renderer's largest texture side (0 when it
// names none) or kMaxDrawableSide, whichever is smaller. A larger drawable costs the renderer
// memory without bound (2^32 bytes at 32767 x 32767).
constexpr int kMaxDrawableSide = 8192;
int MaxDrawableSide(int renderer_max_texture_side);

// The screen pixel under the output pixel (x, y) when the screen fills `rect`: true and the pixel
// in *screen_x, *screen_y when (x, y) lies inside the rectangle.
bool ScreenPixelAt(const ScreenRect& rect, int x, int y, int* screen_x, int* screen_y);

}  // namespace host
