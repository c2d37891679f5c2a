// SPDX-License-Identifier: GPL-3.0-or-later
// The arithmetic of the monitor window. No dependencies.
#include "host/screen_geometry.h"

namespace host {

// Does the integer arithmetic that places a 4:3 picture in an output and maps output pixels back
// to screen pixels. LetterboxRect gives a rectangle in the form that PreScaleFactor and
// ScreenPixelAt take, while the two size functions stand apart from it. No state is kept between
// calls.
ScreenRect LetterboxRect(int width, int height) {
  if (width <= 0 || height <= 0) return {0, 0, 0, 0};
  ScreenRect r;
  // Cross-multiplying compares width / height with 4 / 3 without a division, in 64 bits so that
  // the products cannot overflow.
  if (static_cast<long long>(width) * 3 > static_cast<long long>(height) * 4) {
    r.H = height;  // wider than 4:3: bars left and right
    // Adding 1 rounds to the nearest: a height of 200 gives 801 / 3 = 267.
    r.W = static_cast<int>((static_cast<long long>(height) * 4 + 1) / 3);
  } else {
    r.W = width;  // taller than 4:3: bars above and below
    r.H = static_cast<int>((static_cast<long long>(width) * 3 + 2) / 4);
  }
  if (r.W > width) r.W = width;
  if (r.H > height) r.H = height;
  r.X = (width - r.W) / 2;
  r.Y = (height - r.H) / 2;
  return r;
}

int PreScaleFactor(const ScreenRect& rect) {
  // Both divisions round up: 960 x 720 needs 3 across and 4 down, so the factor is 4.
  int across = (rect.W + kScreenWidth - 1) / kScreenWidth;
  int down = (rect.H + kScreenHeight - 1) / kScreenHeight;
  int factor = across > down ? across : down;
  if (factor < 1) factor = 1;
  if (factor > kMaxPreScale) factor = kMaxPreScale;
  return factor;
}

void InitialWindowSize(int usable_width, int usable_height, int* width, int* height) {
  if (usable_width <= 0 || usable_height <= 0) {
    *width = 960, *height = 720;
    return;
  }
  // Room for a title bar and a border that the usable area does not account for.
  constexpr int kFrameWidth = 16, kFrameHeight = 48;
  // The largest size is tried first: an area of 1366 x 768 takes 960 x 720, as 720 + 48 just fits.
  for (int factor = 4; factor >= 1; --factor) {
    const int w = 320 * factor, h = 240 * factor;
    if (w + kFrameWidth <= usable_width && h + kFrameHeight <= usable_height) {
      *width = w, *height = h;
      return;
    }
  }
  *width = 320, *height = 240;
}

int MaxDrawableSide(int renderer_max_texture_side) {
  if (renderer_max_texture_side <= 0 || renderer_max_texture_side > kMaxDrawableSide) {
    return kMaxDrawableSide;
  }
  return renderer_max_texture_side;
}

bool ScreenPixelAt(const ScreenRect& rect, int x, int y, int* screen_x, int* screen_y) {
  // The far edges lie outside, which keeps the scaled results below the screen's width and height.
  if (rect.W <= 0 || rect.H <= 0 || x < rect.X || y < rect.Y || x >= rect.X + rect.W ||
      y >= rect.Y + rect.H) {
    return false;
  }
  *screen_x = static_cast<int>(static_cast<long long>(x - rect.X) * kScreenWidth / rect.W);
  *screen_y = static_cast<int>(static_cast<long long>(y - rect.Y) * kScreenHeight / rect.H);
  return true;
}

}  // namespace host
