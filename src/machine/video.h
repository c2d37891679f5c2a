// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's two accesses to the VGA besides its ports: the BIOS video mode service and the block
// copy of a frame to mode-13h video memory at 0xA0000.
#pragma once
#include <cstdint>

namespace machine {

// The mode-13h screen as the programs see it: 320 x 200 pixels, one byte each, row after row.
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr uint32_t kScreenBytes = kScreenWidth * kScreenHeight;

// Interrupt 0x10, AH 0x00: sets video mode `mode` (0x13 the 320 x 200 graphics mode, whose set
// clears the screen and loads the BIOS colours into the DAC; 0x03 the 80 x 25 text mode).
void BiosSetVideoMode(uint8_t mode);

// Copies `count` bytes to video memory from its start (0xA0000); bytes past the end of
// conventional memory are not written.
void CopyToVideoMemory(const uint8_t* source, uint32_t count);

}  // namespace machine
