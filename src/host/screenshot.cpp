// SPDX-License-Identifier: GPL-3.0-or-later
// Screenshots of the monitor as indexed PNG files.
#include "host/screenshot.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "pc/memory.h"
#include "pc/vga.h"

namespace host {

namespace {

struct PngSink {
  int Fd;
  bool Failed;
  int Errno;
};

void WriteToSink(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  while (length > 0 && !sink->Failed) {
    const ssize_t n = write(sink->Fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      sink->Failed = true;
      sink->Errno = n < 0 ? errno : ENOSPC;
      png_error(png, "write failed");
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
}

void FlushSink(png_structp) {}

// libpng reports errors by longjmp; this function holds no object with a destructor, so the jump
// skips nothing.
bool WritePng(PngSink* sink, const uint8_t* pixels, int width, int height,
              const uint8_t palette_rgb8[768], const char** reason) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) {
    *reason = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    *reason = "out of memory";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    *reason = sink->Failed ? "write failed" : "PNG encoding failed";
    return false;
  }
  png_set_write_fn(png, sink, WriteToSink, FlushSink);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  for (int i = 0; i < 256; ++i) {
    colours[i].red = palette_rgb8[3 * i];
    colours[i].green = palette_rgb8[3 * i + 1];
    colours[i].blue = palette_rgb8[3 * i + 2];
  }
  png_set_PLTE(png, info, colours, 256);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, const_cast<png_bytep>(pixels + static_cast<size_t>(y) * width));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

void CaptureScreen(uint8_t pixels[64000], uint8_t palette_rgb8[768]) {
  if (pc::CurrentVideoMode() != 0x13) {
    std::memset(pixels, 0, 64000);
    std::memset(palette_rgb8, 0, 768);
    return;
  }
  std::memcpy(pixels, pc::MemoryView() + pc::kVideoMemory, 64000);
  const uint8_t* dac = pc::DacEntries();
  for (int i = 0; i < 768; ++i) palette_rgb8[i] = pc::Dac6To8(dac[i]);
}

bool WriteIndexedPng(int fd, const uint8_t* pixels, int width, int height,
                     const uint8_t palette_rgb8[768], std::string* error) {
  PngSink sink = {fd, false, 0};
  const char* reason = nullptr;
  if (WritePng(&sink, pixels, width, height, palette_rgb8, &reason)) return true;
  *error = reason;
  if (sink.Failed) *error += std::string(": ") + std::strerror(sink.Errno);
  return false;
}

bool SaveScreenshot(const std::string& directory, const uint8_t pixels[64000],
                    const uint8_t palette_rgb8[768], std::string* path, std::string* error) {
  const std::string prefix =
      directory.empty() || directory.back() == '/' ? directory : directory + "/";
  // The lowest free number, every time: a deleted shot's number, or one whose write failed (its
  // file is removed), is taken again.
  for (int n = 1; n <= kMaxShotNumber; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "viewer-%04d.png", n);
    const std::string candidate = prefix + name;
    const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      *error = candidate + ": " + std::strerror(errno);
      return false;
    }
    bool ok = WriteIndexedPng(fd, pixels, kShotWidth, kShotHeight, palette_rgb8, error);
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

}  // namespace host
