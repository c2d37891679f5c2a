// Arbitrary bytes as a PCK file and its TAB companion, through LoadImage: a load of all, the same
// name again without a reset (file order), a reset and single selectors. Input: byte 0 and 1 give
// the TAB's length (little-endian, up to 1,100 so that too long TABs occur), then the TAB, then
// the PCK file.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "decoding/image_store.h"
#include "decoding/loader.h"
#include "machine/files.h"

namespace {

const std::string& Directory() {
  static const std::string dir = [] {
    char templ[] = "/tmp/dosgfx-fuzz-XXXXXX";
    if (mkdtemp(templ) == nullptr) abort();
    static std::string made;
    made = templ;
    atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(made, ec);
    });
    return std::string(templ);
  }();
  return dir;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
}

void CheckSprites(uint16_t result) {
  const decoding::ImageStore& s = decoding::Store;
  if (s.SpriteCount > decoding::kMaxSprites) abort();
  if (result != decoding::kLoadFailed && result >= s.SpriteCount) abort();
  // Failed PCK sprites leave the directory, so every counted one was decoded in whole.
  for (uint16_t i = 0; i < s.SpriteCount; ++i) {
    const decoding::SpriteEntry& e = s.Sprites[i];
    if (e.Width != 31) abort();
    if (uint64_t{e.PixelOffset} + uint32_t{e.Width} * e.Height > decoding::kPixelPoolSize) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t tab_length = std::min<size_t>((data[0] | (data[1] << 8)) % 1101, size - 2);
  const std::string& dir = Directory();
  WriteFile(dir + "/F.TAB", data + 2, tab_length);
  WriteFile(dir + "/F.PCK", data + 2 + tab_length, size - 2 - tab_length);

  machine::StartFiles();
  decoding::StartDecoding();
  decoding::BaseDirectory = dir;
  CheckSprites(decoding::LoadImage("F.PCK", decoding::kAllSprites));
  CheckSprites(decoding::LoadImage("F.PCK", decoding::kAllSprites));
  decoding::Store.SpriteCount = 0;
  CheckSprites(decoding::LoadImage("F.PCK", decoding::kAllSprites));
  decoding::Store.SpriteCount = 0;
  for (uint16_t selector : {0, 1, 2, 511}) {
    const uint16_t r = decoding::LoadImage("F.PCK", selector);
    if (r != decoding::kLoadFailed && r >= decoding::Store.SpriteCount) abort();
  }
  machine::Close(decoding::ImageFile);
  machine::TakeIoResult();
  return 0;
}
