// SPDX-License-Identifier: GPL-3.0-or-later
// store-dump: loads graphics files into the image store the way the viewer does and prints what
// the store then holds, for tests and for looking at files without a screen.
//   store-dump DIR ARG...   ARG: "reset", NAME or NAME:SELECTOR (decimal, default 65535)
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "decoding/image_store.h"
#include "decoding/loader.h"
#include "machine/files.h"
#include "machine/program.h"

namespace {

// Every argument is parsed into a list of steps before the first load, so a malformed one ends the
// program with status 2 and nothing on stdout. The steps then run in order on the one global
// store: sprites add up from load to load until a reset, and the held file carries over between
// loads. The store is printed once, after the last step.
const char kUsage[] =
    "usage: store-dump DIR [reset | NAME | NAME:SELECTOR]...\n"
    "  loads each NAME from DIR into the image store (SELECTOR decimal 0-65535, default 65535),\n"
    "  \"reset\" empties the sprite directory; prints each load's result, then the store\n";

int UsageError(const char* why) {
  std::fprintf(stderr, "store-dump: %s\n%s", why, kUsage);
  return 2;
}

struct Step {
  bool Reset;
  std::string Name;
  uint16_t Selector;
};

bool ParseSelector(const std::string& text, uint16_t* selector) {
  // Five digits keep value at 99999 or less, so it cannot overflow; 65536 to 99999 are left to the
  // range check below.
  if (text.empty() || text.size() > 5) return false;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value > 0xFFFF) return false;
  *selector = static_cast<uint16_t>(value);
  return true;
}

uint32_t Crc(const uint8_t* bytes, uint64_t count) {
  uLong crc = crc32(0L, Z_NULL, 0);
  while (count > 0) {
    // zlib takes the length as a uInt, so a 64-bit count is fed in pieces of at most 1 GiB.
    const uInt chunk = count > 0x40000000u ? 0x40000000u : static_cast<uInt>(count);
    crc = crc32(crc, bytes, chunk);
    bytes += chunk;
    count -= chunk;
  }
  return static_cast<uint32_t>(crc);
}

void PrintStore() {
  const decoding::ImageStore& s = decoding::Store;
  std::printf("kind %u open %s tab %u count %u frompicture %d palette %08x\n",
              static_cast<unsigned>(s.FileKind),
              s.OpenFileName.empty() ? "-" : s.OpenFileName.c_str(),
              static_cast<unsigned>(s.TabEntryCount), static_cast<unsigned>(s.SpriteCount),
              decoding::State.PaletteFromPicture ? 1 : 0, Crc(s.Palette, sizeof(s.Palette)));
  for (uint16_t i = 0; i < s.SpriteCount && i < decoding::kMaxSprites; ++i) {
    const decoding::SpriteEntry& e = s.Sprites[i];
    // The CRC covers the sprite's bytes that lie inside the pool.
    const uint64_t begin =
        e.PixelOffset < decoding::kPixelPoolSize ? e.PixelOffset : decoding::kPixelPoolSize;
    // The sum is 64-bit so that a large offset cannot wrap. A 32 by 40 sprite at offset 1048000
    // would end at 1049280; cut to 1048576, its CRC covers 576 bytes. An offset past the pool
    // gives an empty range and CRC 0.
    uint64_t end = uint64_t{e.PixelOffset} + uint32_t{e.Width} * e.Height;
    if (end > decoding::kPixelPoolSize) end = decoding::kPixelPoolSize;
    std::printf("sprite %u %u %u %u %u %u %08x\n", static_cast<unsigned>(i),
                static_cast<unsigned>(e.Width), static_cast<unsigned>(e.Height),
                static_cast<unsigned>(e.PixelOffset), static_cast<unsigned>(e.TopOffset),
                static_cast<unsigned>(e.FirstRow), Crc(s.PixelPool + begin, end - begin));
  }
}

}  // namespace

int main(int argc, char** argv) {
  machine::PrepareProcess();
  // Looked for in every position first, so --help wins over a missing directory or a bad selector.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  if (argc < 2 || argv[1][0] == '\0') return UsageError("no directory given");
  std::vector<Step> steps;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "reset") {
      steps.push_back({true, std::string(), 0});
      continue;
    }
    Step step{false, arg, decoding::kAllSprites};
    // The last colon splits, so "A:B:7" loads "A:B" with selector 7, and "A:" is refused for its
    // empty selector.
    const size_t colon = arg.rfind(':');
    if (colon != std::string::npos) {
      step.Name = arg.substr(0, colon);
      if (!ParseSelector(arg.substr(colon + 1), &step.Selector)) {
        return UsageError(("bad selector in \"" + arg + "\"").c_str());
      }
    }
    steps.push_back(step);
  }

  machine::StartFiles();
  // Must come before SetBaseDirectory, since it clears BaseDirectory.
  decoding::StartDecoding();
  decoding::SetBaseDirectory(argv[1]);
  for (const Step& step : steps) {
    if (step.Reset) {
      decoding::EmptySpriteDirectory();
      continue;
    }
    const uint16_t result = decoding::LoadImage(step.Name, step.Selector);
    // The signed cast prints 0xFFFF as -1; a failed load neither stops the later steps nor changes
    // the exit status.
    std::printf("result %d\n", static_cast<int>(static_cast<int16_t>(result)));
  }
  PrintStore();
  decoding::CloseImageFile();
  return std::fflush(stdout) == 0 ? 0 : 1;
}
