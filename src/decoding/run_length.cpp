// The SPK and PCK pixel steps: run-length codes read from ImageFile, written straight into
// PixelPool, transparent pixels as TransparentColour. Depends on the image store and the file
// services (machine/files.h).
#include "decoding/run_length.h"

#include <cstring>

namespace decoding {

namespace {

constexpr uint16_t kSpkTransparentRun = 0xFFFF;
constexpr uint16_t kSpkLiteralRun = 0xFFFE;
constexpr uint16_t kSpkEnd = 0xFFFD;
constexpr uint8_t kPckRun = 0xFE;
constexpr uint8_t kPckEnd = 0xFF;

// True when pool positions start + from .. start + to - 1 all lie inside the pool.
bool InPool(uint64_t start, uint64_t to) {
  return start + to <= kPixelPoolSize;
}

// Reads a 16-bit little-endian word; false when fewer than 2 bytes arrive.
bool ReadWord(uint16_t* word) {
  uint8_t bytes[2];
  if (machine::ReadBytes(ImageFile, bytes, 2) != 2) return false;
  *word = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
  return true;
}

// The position and length of ImageFile, kept alongside the reads of one PCK record so that the
// end-of-file test per byte needs no call to the system.
struct Cursor {
  uint32_t Position;
  uint32_t Length;
  bool AtEnd() const { return Position >= Length; }
};

bool ReadByte(Cursor& cursor, uint8_t* byte) {
  if (machine::ReadBytes(ImageFile, byte, 1) != 1) return false;
  ++cursor.Position;
  return true;
}

}  // namespace

bool DecodeSpkPixels(SpriteEntry& e, uint64_t start) {
  uint8_t* const pool = Store.PixelPool;
  uint32_t pos = 0;
  while (!machine::AtEnd(ImageFile)) {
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
      // The run's bytes go straight to the pool; a file that ends inside the run keeps the bytes
      // that arrived.
      pos += machine::ReadBytes(ImageFile, pool + start + pos, n);
    }
  }
  e.Height = static_cast<uint16_t>(pos / e.Width);
  return true;
}

bool DecodePckPixels(SpriteEntry& e, uint64_t start) {
  uint8_t* const pool = Store.PixelPool;
  Cursor cursor{machine::Position(ImageFile), machine::Length(ImageFile)};
  uint8_t b = 0;
  if (!ReadByte(cursor, &b)) return false;
  e.TopOffset = b;
  uint32_t pos = 0;
  while (!cursor.AtEnd()) {  // a record cut short ends with the pixels produced so far
    if (!ReadByte(cursor, &b)) return false;
    if (b == kPckEnd) break;
    if (b != kPckRun) continue;  // undefined code: skipped, pos unchanged
    uint8_t n = 0;
    if (!ReadByte(cursor, &n)) return false;
    if (!InPool(start, uint64_t{pos} + n)) return false;
    std::memset(pool + start + pos, kTransparentColour, n);
    // The first literal is written over the run's last transparent pixel.
    uint32_t c = n >= 1 ? n - 1u : 0u;
    bool cut_short = false;
    while (true) {
      if (!ReadByte(cursor, &b)) return false;
      if (b != kPckRun) {
        if (!InPool(start, uint64_t{pos} + c + 1)) return false;
        pool[start + pos + c] = b;  // an ending 0xFF is written too, as one transparent pixel
        ++c;
      }
      if (b == kPckRun || b == kPckEnd) {
        // Step back so that this byte is read again as the next code.
        --cursor.Position;
        machine::SetPosition(ImageFile, cursor.Position);
        break;
      }
      if (cursor.AtEnd()) {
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
