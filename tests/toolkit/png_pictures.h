// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures for the import tests, written into a test directory: an indexed PNG with its palette
// (the project's writer) and an RGBA PNG (libpng's simplified writer).
#pragma once
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "png/png_write.h"
#include "support/temp_dir.h"

namespace toolkit_test {

inline std::string WriteIndexedPng(const test_support::TempDir& dir, const std::string& name,
                                   uint32_t w, uint32_t h, const std::vector<uint8_t>& pixels,
                                   const std::vector<uint8_t>& palette) {
  std::vector<uint8_t> out;
  png::Sink sink;
  sink.Bytes = &out;
  std::string error;
  EXPECT_TRUE(png::WriteIndexed(sink, pixels.data(), w, h, palette.data(), -1, &error)) << error;
  return dir.Write(name, out);
}

inline std::string WriteRgbaPng(const test_support::TempDir& dir, const std::string& name,
                                uint32_t w, uint32_t h, const std::vector<uint8_t>& rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGBA;
  const std::string path = dir.File(name);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  EXPECT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr));
  return path;
}

}  // namespace toolkit_test
