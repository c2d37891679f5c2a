// SPDX-License-Identifier: GPL-3.0-or-later
// Reads a PNG back with libpng for tests and fuzz targets: the chunks in file order, the IHDR
// fields, PLTE, tRNS and the pixel rows without any transformation.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

struct PngFile {
  bool Ok = false;
  std::string Error;
  std::vector<std::string> Chunks;  // chunk types in file order ("IHDR", "PLTE", ...)
  uint32_t Width = 0, Height = 0;
  int BitDepth = 0, ColourType = 0, Interlace = 0;
  std::vector<uint8_t> Palette;  // 3 bytes per PLTE entry
  bool HasTrns = false;
  std::vector<uint8_t> Trns;    // alpha per palette entry, as stored
  std::vector<uint8_t> Pixels;  // rows of Width x (bytes per pixel) bytes
};

PngFile InspectPng(const std::vector<uint8_t>& bytes);
PngFile InspectPngFile(const std::string& path);

// The whole file as text; empty when it cannot be read.
std::string ReadFileText(const std::string& path);

}  // namespace test_support
