// SPDX-License-Identifier: GPL-3.0-or-later
// Screenshots of the monitor: the 320 x 200 screen as it is shown, written as an 8-bit indexed PNG
// whose pixels are the bytes of video memory and whose palette is the DAC's colours, to
// "viewer-NNNN.png" with the lowest free number, never over an existing file.
#pragma once
#include <cstdint>
#include <string>

#include "pc/memory.h"

namespace host {

constexpr int kMaxShotNumber = 9999;

// The screen as the monitor shows it now: in mode 0x13 the 64,000 bytes of video memory and the
// DAC's 256 colours widened to 8 bits; in text mode (which the monitor shows black) all zero.
void CaptureScreen(uint8_t pixels[pc::kVideoMemorySize], uint8_t palette_rgb8[768]);

// Writes an 8-bit indexed PNG of width x height to the open file descriptor `fd` (not closed).
// False, with a short reason, when libpng or the write fails.
bool WriteIndexedPng(int fd, const uint8_t* pixels, int width, int height,
                     const uint8_t palette_rgb8[768], std::string* error);

// Saves a 320 x 200 screen in `directory` as viewer-NNNN.png, NNNN the lowest number from 0001
// whose name is free; the file is created exclusively, so an
// existing file is never written. On success `path` is the file written; on failure nothing is
// left behind and `error` says why.
bool SaveScreenshot(const std::string& directory, const uint8_t pixels[pc::kVideoMemorySize],
                    const uint8_t palette_rgb8[768], std::string* path, std::string* error);

// The hotkey's screenshot: the screen as CaptureScreen takes it now, saved by SaveScreenshot in
// the current directory.
bool SaveScreenNow(std::string* path, std::string* error);

}  // namespace host
