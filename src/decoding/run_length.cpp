// SPDX-License-Identifier: GPL-3.0-or-later
// The SPK and PCK pixel steps: run-length codes read from ImageFile, written straight into
// PixelPool, transparent pixels as TransparentColour.
#include "decoding/run_length.h"

#include <cstring>

namespace decoding {

namespace {

constexpr uint16_t kSpkTransparentRun = 0xFFFF;
constexpr uint16_t kSpkLiteralRun = 0xFFFE;
constexpr uint16_t kSpkEnd = 0xFFFD;
constexpr uint8_t kPckRun = 0xFE;
constexpr uint8_t kPckEnd = 0xFF;

uint32_t budget_left = kRunLengthBudget;  // bytes this load may still read (F102)

// True once the load has read its budget: the decode goes on as at the end of the file.
bool Exhausted() {
  return budget_left == 0;
}

// Counts bytes read against the budget.
void Spend(uint32_t bytes) {
  budget_left = bytes < budget_left ? budget_left - bytes : 0;
}

// F14: true when pool positions start to start + end - 1 all lie inside the pool.
bool InPool(uint64_t start, uint64_t end) {
  return start + end <= kPixelPoolSize;
}

// Reads a 16-bit little-endian word; false when fewer than 2 bytes arrive.
bool ReadWord(uint16_t* word) {
  uint8_t bytes[2];
  const uint32_t delivered = machine::ReadBytes(State.ImageFile, bytes, 2);
  Spend(delivered);
  if (delivered != 2) return false;
  *word = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
  return true;
}

bool ReadByte(uint8_t* byte) {
  const uint32_t delivered = machine::ReadBytes(State.ImageFile, byte, 1);
  Spend(delivered);
  return delivered == 1;
}

}  // namespace

void StartRunLengthBudget() {
  budget_left = kRunLengthBudget;
}

bool DecodeSpkPixels(SpriteEntry& e, uint64_t start) {
  uint8_t* const pool = Store.PixelPool;
  uint32_t pos = 0;
  while (!machine::AtEnd(State.ImageFile) && !Exhausted()) {
    uint16_t code = 0;
    if (!ReadWord(&code)) break;  // a single byte left where a code should start
    if (code == kSpkEnd) break;
    if (code != kSpkTransparentRun && code != kSpkLiteralRun) continue;  // undefined: skipped
    uint16_t count = 0;
    if (!ReadWord(&count)) break;
    const uint32_t n = 2u * count;
    if (!InPool(start, uint64_t{pos} + n)) return false;
    if (code == kSpkTransparentRun) {
      std::memset(pool + start + pos, kTransparentColour, n);
      pos += n;
    } else {
      // F13: the run's bytes go straight to the pool in one read; a file that ends inside the run
      // keeps the bytes that arrived.
      const uint32_t delivered = machine::ReadBytes(State.ImageFile, pool + start + pos, n);
      Spend(delivered);
      pos += delivered;
    }
  }
  e.Height = static_cast<uint16_t>(pos / e.Width);
  return true;
}

bool DecodePckPixels(SpriteEntry& e, uint64_t start) {
  uint8_t* const pool = Store.PixelPool;
  uint8_t b = 0;
  if (!ReadByte(&b)) return false;
  e.TopOffset = b;
  uint32_t pos = 0;
  // F19: a record cut short ends with the pixels produced so far; undefined codes are skipped.
  // F102: so does a record once the load has used up its budget.
  while (!machine::AtEnd(State.ImageFile) && !Exhausted()) {
    if (!ReadByte(&b)) return false;
    if (b == kPckEnd) break;
    if (b != kPckRun) continue;  // undefined code: skipped, pos unchanged
    uint8_t n = 0;
    if (!ReadByte(&n)) return false;
    if (!InPool(start, uint64_t{pos} + n)) return false;
    std::memset(pool + start + pos, kTransparentColour, n);
    // The first literal is written over the run's last transparent pixel.
    uint32_t c = n >= 1 ? n - 1u : 0u;
    bool cut_short = false;
    while (true) {
      if (!ReadByte(&b)) return false;
      if (b != kPckRun) {
        if (!InPool(start, uint64_t{pos} + c + 1)) return false;
        pool[start + pos + c] = b;  // an ending 0xFF is written too, as one transparent pixel
        ++c;
      }
      if (b == kPckRun || b == kPckEnd) {
        // Step back so that this byte is read again as the next code.
        machine::SetPosition(State.ImageFile, machine::Position(State.ImageFile) - 1);
        break;
      }
      if (machine::AtEnd(State.ImageFile) || Exhausted()) {
        cut_short = true;
        break;
      }
    }
    pos += c;
    if (cut_short) break;
  }
  e.Height = static_cast<uint16_t>(pos / e.Width);
  return true;
}

}  // namespace decoding
