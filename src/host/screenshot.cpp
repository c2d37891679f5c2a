// SPDX-License-Identifier: GPL-3.0-or-later
// Screenshots of the monitor as indexed PNG files, encoded by the png module.
#include "host/screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "paths/paths.h"
#include "pc/memory.h"
#include "pc/vga.h"
#include "png/png_write.h"

namespace host {

// Copies video memory and its colours into plain arrays and writes them as a PNG file.
// SaveScreenNow runs the whole chain: CaptureScreen fills the arrays, SaveScreenshot claims a name
// and opens the file, and WriteIndexedPng encodes into that descriptor. SaveScreenshot also closes
// the descriptor, and it puts the file's path before the reason when a write fails.
void CaptureScreen(uint8_t pixels[pc::kVideoMemorySize], uint8_t palette_rgb8[768]) {
  if (pc::CurrentVideoMode() != 0x13) {
    std::memset(pixels, 0, pc::kVideoMemorySize);
    std::memset(palette_rgb8, 0, 768);
    return;
  }
  std::memcpy(pixels, pc::MemoryView() + pc::kVideoMemory, pc::kVideoMemorySize);
  const uint8_t* dac = pc::DacEntries();
  for (int i = 0; i < 768; ++i) palette_rgb8[i] = pc::Dac6To8(dac[i]);
}

bool WriteIndexedPng(int fd, const uint8_t* pixels, int width, int height,
                     const uint8_t palette_rgb8[768], std::string* error) {
  png::Sink sink;
  sink.Fd = fd;
  return png::WriteIndexed(sink, pixels, static_cast<uint32_t>(width),
                           static_cast<uint32_t>(height), palette_rgb8, png::kNoTransparency,
                           error);
}

bool SaveScreenshot(const std::string& directory, const uint8_t pixels[pc::kVideoMemorySize],
                    const uint8_t palette_rgb8[768], std::string* path, std::string* error) {
  // The lowest free number, every time: a deleted shot's number, or one whose write failed (its
  // file is removed), is taken again.
  for (int n = 1; n <= kMaxShotNumber; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "viewer-%04d.png", n);
    const std::string candidate = paths::Join(directory, name);
    // O_EXCL makes the test for a free name and the creation one step, so two viewers saving at
    // once cannot take the same number.
    const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      // Only a taken name moves on to the next number; another failure, such as a missing
      // directory, ends the search at once.
      if (errno == EEXIST) continue;
      *error = candidate + ": " + std::strerror(errno);
      return false;
    }
    bool ok = WriteIndexedPng(fd, pixels, pc::kScreenWidth, pc::kScreenHeight, palette_rgb8, error);
    // A write error may show up only at close, so that counts as a failure too; if encoding has
    // already failed, its reason is kept.
    if (close(fd) != 0 && ok) {
      ok = false;
      *error = std::string("close failed: ") + std::strerror(errno);
    }
    if (!ok) {
      unlink(candidate.c_str());
      *error = candidate + ": " + *error;
      return false;
    }
    *path = candidate;
    return true;
  }
  *error = "no free screenshot name up to viewer-9999.png";
  return false;
}

bool SaveScreenNow(std::string* path, std::string* error) {
  // Static, so that the 64,000 bytes stay off the stack; calls share the arrays and must not
  // overlap.
  static uint8_t pixels[pc::kVideoMemorySize];
  static uint8_t palette[768];
  CaptureScreen(pixels, palette);
  return SaveScreenshot("", pixels, palette, path, error);
}

}  // namespace host
