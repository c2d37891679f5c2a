// SPDX-License-Identifier: GPL-3.0-or-later
// Frame buffer, sprite blitter and present: sprites of the image store drawn into the off-screen
// frame, the retrace wait, and the frame copied to video memory.
#include "presentation/frame.h"

#include <cstring>

#include "decoding/image_store.h"
#include "machine/ports_timing.h"
#include "machine/startup_clock.h"
#include "machine/video.h"

namespace presentation {

uint8_t FrameBuffer[kFrameSize];

namespace {

// Position arithmetic is 32-bit signed with wrap-around, as the program's registers have it.
int32_t Add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t Anchor(int32_t position, uint16_t size, uint8_t code) {
  switch (code) {
    case kAnchorCentre:
      return Add32(position, -static_cast<int32_t>(size >> 1));
    case kAnchorEnd:
      return Add32(position, -static_cast<int32_t>(size));
    default:
      return position;
  }
}

// A transparent row: every pixel but TransparentColour (255) is stored. Eight pixels at a time: a
// lane of the mask is 0xFF where the pixel is not 255, and the frame keeps its byte elsewhere,
// which is the same as skipping the pixel.
void BlendRow(uint8_t* to, const uint8_t* from, uint32_t count) {
  static_assert(decoding::kTransparentColour == 0xFF, "the lane test looks for 0xFF");
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  uint32_t c = 0;
  for (; c + 8 <= count; c += 8) {
    uint64_t pixels, frame;
    std::memcpy(&pixels, from + c, 8);
    const uint64_t inverted = ~pixels;  // a lane is 0 exactly where the pixel is 255
    if (inverted == 0) continue;
    const uint64_t nonzero = (((inverted & kLow7) + kLow7) | inverted) & kHigh;
    const uint64_t keep = (nonzero >> 7) * 0xFF;
    if (keep == ~uint64_t{0}) {
      std::memcpy(to + c, &pixels, 8);
      continue;
    }
    std::memcpy(&frame, to + c, 8);
    const uint64_t blended = (pixels & keep) | (frame & ~keep);
    std::memcpy(to + c, &blended, 8);
  }
  for (; c < count; ++c) {
    if (from[c] != decoding::kTransparentColour) to[c] = from[c];
  }
}

}  // namespace

void StartFrame() {
  std::memset(FrameBuffer, 0, sizeof FrameBuffer);
}

void ResetSprites() {
  decoding::EmptySpriteDirectory();
}

void ClearFrame(uint8_t colour) {
  std::memset(FrameBuffer, colour, sizeof FrameBuffer);
}

void DrawSprite(uint16_t index, int32_t x, int32_t y, uint8_t horizontal, uint8_t vertical,
                bool transparent) {
  const decoding::ImageStore& store = decoding::Store;
  if (index >= store.SpriteCount || index >= decoding::kMaxSprites) return;
  const decoding::SpriteEntry& e = store.Sprites[index];

  y = Add32(y, e.TopOffset);  // before anchoring: the anchor measures from the shifted point
  x = Anchor(x, e.Width, horizontal);
  y = Anchor(y, e.Height, vertical);
  // No clipping at the left or top edge: a corner off the screen rejects the whole sprite.
  if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return;
  if (e.Width == 0 || e.Height == 0) return;

  const uint32_t width = e.Width;
  const uint32_t visible = x + width >= static_cast<uint32_t>(kScreenWidth)
                               ? static_cast<uint32_t>(kScreenWidth - x)
                               : width;
  // F5: rows are limited by the screen's bottom edge, by the sprite's stored rows (a FirstRow too
  // large for the height leaves fewer), and by the pool: nothing is read outside either.
  uint32_t rows = static_cast<uint32_t>(kScreenHeight - y);
  const uint32_t stored = e.FirstRow < e.Height ? e.Height - e.FirstRow : 0u;
  if (stored < rows) rows = stored;
  // Source offsets in 64 bits, so that no corrupt entry can wrap back into the pool.
  uint64_t source = uint64_t{e.PixelOffset} + uint64_t{e.FirstRow} * width;
  if (source + visible > decoding::kPixelPoolSize) return;
  const uint64_t pool_rows = (decoding::kPixelPoolSize - source - visible) / width + 1;
  if (pool_rows < rows) rows = static_cast<uint32_t>(pool_rows);

  const uint8_t* from = store.PixelPool + source;
  uint8_t* to = FrameBuffer + static_cast<uint32_t>(y) * kScreenWidth + static_cast<uint32_t>(x);
  if (!transparent) {
    for (uint32_t r = 0; r < rows; ++r, from += width, to += kScreenWidth) {
      std::memcpy(to, from, visible);
    }
    return;
  }
  for (uint32_t r = 0; r < rows; ++r, from += width, to += kScreenWidth) {
    BlendRow(to, from, visible);
  }
}

void WaitVerticalRetrace() {
  // Until a retrace has begun, then until it has ended: returns at the end of a retrace.
  while ((machine::PortReadByte(kInputStatusPort) & kVerticalRetraceBit) == 0) {
  }
  while ((machine::PortReadByte(kInputStatusPort) & kVerticalRetraceBit) != 0) {
  }
}

void PresentFrame() {
  if (machine::State.VsyncEnabled) WaitVerticalRetrace();
  machine::CopyToVideoMemory(FrameBuffer, kFrameSize);
}

}  // namespace presentation
