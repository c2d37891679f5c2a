// Frame buffer, sprite blitter and present: the 320 x 200 off-screen frame, drawing sprites of the
// image store into it, the vertical retrace wait, and the copy to video memory at 0xA0000.
#pragma once
#include <cstdint>

namespace presentation {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr uint32_t kFrameSize = 64000;

extern uint8_t FrameBuffer[kFrameSize];

void ResetSprites();
void ClearFrame(uint8_t colour);
void DrawSprite(uint16_t index, int32_t x, int32_t y, uint8_t horizontal, uint8_t vertical,
                bool transparent);
void WaitVerticalRetrace();
void PresentFrame();

}  // namespace presentation
