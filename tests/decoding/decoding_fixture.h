// SPDX-License-Identifier: GPL-3.0-or-later
// Shared fixture of the decoding tests: the module and the file services started, BaseDirectory
// set to a fresh temporary directory, and byte builders for the game's layouts.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/program_state.h"
#include "decoding/image_store.h"
#include "decoding/loader.h"
#include "machine/files.h"
#include "support/temp_dir.h"

namespace decoding_test {

using Bytes = std::vector<uint8_t>;

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// n bytes counting up from `first` (mod 256), never a run-length code when `avoid_codes`.
inline Bytes Ramp(size_t n, uint8_t first = 1, bool avoid_codes = false) {
  Bytes out(n);
  uint32_t v = first;
  for (size_t i = 0; i < n; ++i, ++v) {
    uint8_t b = static_cast<uint8_t>(v);
    if (avoid_codes) b = static_cast<uint8_t>(v % 254);
    out[i] = b;
  }
  return out;
}

inline Bytes Le16(uint16_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}
inline Bytes Be16(uint16_t v) {
  return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// SPK items.
inline Bytes SpkTransparent(uint16_t words) {
  return Concat({{0xFF, 0xFF}, Le16(words)});
}
inline Bytes SpkLiteral(const Bytes& data) {
  return Concat({{0xFE, 0xFF}, Le16(static_cast<uint16_t>(data.size() / 2)), data});
}
inline Bytes SpkEnd() {
  return {0xFD, 0xFF};
}

inline Bytes Tab(std::initializer_list<uint16_t> offsets) {
  Bytes out;
  for (uint16_t o : offsets) {
    const Bytes w = Le16(o);
    out.insert(out.end(), w.begin(), w.end());
  }
  return out;
}

class DecodingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::ResetProgramState();
    decoding::SetBaseDirectory(dir_.Path());
  }
  void TearDown() override {
    app::ResetProgramState();  // closes the held file before the directory goes
  }

  void Write(const std::string& name, const Bytes& bytes) { dir_.Write(name, bytes); }

  // Pool bytes from `offset` on.
  static Bytes Pool(uint32_t offset, size_t n) {
    return Bytes(decoding::Store.PixelPool + offset, decoding::Store.PixelPool + offset + n);
  }
  // The Width x Height bytes of sprite i.
  static Bytes Pixels(uint16_t i) {
    const decoding::SpriteEntry& e = decoding::Store.Sprites[i];
    return Pool(e.PixelOffset, size_t{e.Width} * e.Height);
  }
  static const decoding::SpriteEntry& Sprite(uint16_t i) { return decoding::Store.Sprites[i]; }
  // What ResetSprites does.
  static void Reset() { decoding::Store.SpriteCount = 0; }

  test_support::TempDir dir_;
};

}  // namespace decoding_test
