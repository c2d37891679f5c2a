// Arbitrary bytes as a graphics file of one of the kinds, through LoadImage: a load of all, the
// same name again without a reset, a reset and single selectors, and a failed open that falls back
// to the held file. Input: byte 0 picks the name (and so the kind), the rest is the file.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "decoding/image_store.h"
#include "decoding/loader.h"
#include "machine/files.h"

namespace {

const char* const kNames[] = {"F.SPK",     "F.SCR",        "F.GRF",       "F.DAT",     "F.OBR",
                              "ICONS.DAT", "INTERWIN.DAT", "DETBLOB.DAT", "TAC01.SCR", "F.PCK"};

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
    // A TAB for F.PCK with offsets in and past a small file.
    const std::string tab = std::string(templ) + "/F.TAB";
    FILE* f = std::fopen(tab.c_str(), "wb");
    const uint8_t offsets[] = {0, 0, 3, 0, 16, 0, 0xFF, 0xFF};
    std::fwrite(offsets, 1, sizeof(offsets), f);
    std::fclose(f);
    return std::string(templ);
  }();
  return dir;
}

// Every sprite that a load reported lies inside the pool.
void CheckSprite(uint16_t result) {
  const decoding::ImageStore& s = decoding::Store;
  if (s.SpriteCount > decoding::kMaxSprites) abort();
  if (result == decoding::kLoadFailed) return;
  if (result >= s.SpriteCount) abort();
  const decoding::SpriteEntry& e = s.Sprites[result];
  if (uint64_t{e.PixelOffset} + uint32_t{e.Width} * e.Height > decoding::kPixelPoolSize) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string& dir = Directory();
  const char* name = kNames[data[0] % (sizeof(kNames) / sizeof(kNames[0]))];
  FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
  if (f == nullptr) abort();
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);

  machine::StartFiles();
  decoding::StartDecoding();
  decoding::BaseDirectory = dir;
  CheckSprite(decoding::LoadImage(name, decoding::kAllSprites));
  CheckSprite(decoding::LoadImage(name, decoding::kAllSprites));  // held: goes on, no reset
  CheckSprite(decoding::LoadImage("MISSING.OBR", decoding::kAllSprites));  // reopens the held
  decoding::Store.SpriteCount = 0;
  for (uint16_t selector : {0, 1, 3, 31, 600}) CheckSprite(decoding::LoadImage(name, selector));
  machine::Close(decoding::ImageFile);
  machine::TakeIoResult();
  return 0;
}
