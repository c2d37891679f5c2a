// SPDX-License-Identifier: GPL-3.0-or-later
// Palette hardware and fades: moves colours between the image store's Palette and the VGA DAC
// (ports 0x3C7, 0x3C8, 0x3C9), one step per vertical retrace when VsyncEnabled. The fades never
// change the Palette; the DAC is the only state they touch.
#include "presentation/palette_dac.h"

#include <cstring>

#include "decoding/image_store.h"
#include "machine/ports_timing.h"
#include "machine/startup_clock.h"
#include "presentation/frame.h"

namespace presentation {

namespace {

constexpr uint16_t kDacReadIndex = 0x3C7;
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
constexpr int kPaletteBytes = 768;
constexpr int32_t kFullIntensity = 63;

enum class Target : uint8_t { Black, White, Grey };

void WaitIfSynchronised() {
  if (machine::State.VsyncEnabled) WaitVerticalRetrace();
}

void WriteSameByte(uint8_t value) {
  WaitIfSynchronised();
  machine::PortWriteByte(kDacWriteIndex, 0);
  for (int i = 0; i < kPaletteBytes; ++i) machine::PortWriteByte(kDacData, value);
}

// One step of a fade: the 768 values for step s of a fade whose divisor is n - 1. All arithmetic is
// 32-bit signed and the division truncates toward zero; the DAC takes the low 8 bits.
void WriteFadeStep(Target target, int32_t s, int32_t divisor) {
  const uint8_t* palette = decoding::Store.Palette;
  for (int k = 0; k < kPaletteBytes; k += 3) {
    int32_t grey = 0;
    if (target == Target::Grey) grey = (palette[k] + palette[k + 1] + palette[k + 2]) / 3;
    for (int c = 0; c < 3; ++c) {
      const int32_t p = palette[k + c];
      int32_t v;
      switch (target) {
        case Target::Black:
          v = (p * s) / divisor;
          break;
        case Target::White:
          v = p + ((kFullIntensity - p) * s) / divisor;
          break;
        default:
          v = grey > p ? grey - ((grey - p) * s) / divisor : grey + ((p - grey) * s) / divisor;
          break;
      }
      machine::PortWriteByte(kDacData, static_cast<uint8_t>(v));  // low 8 bits
    }
  }
}

// F4: a count of 0 writes nothing, a count of 1 writes the end state once.
// Runs the n steps of a fade, s rising from 0 or falling from n - 1. Every step waits for the
// retrace and then writes the write index, except where `one_index_write` says the index is written
// once before the first step (the DAC wraps back to entry 0 after each full pass). A count of 0
// writes nothing; a count of 1 writes the fade's end state once (its formula at s = n - 1 would
// divide by zero).
void Fade(uint16_t steps, Target target, bool rising, bool one_index_write) {
  if (steps == 0) return;
  if (one_index_write) machine::PortWriteByte(kDacWriteIndex, 0);
  const int32_t n = steps;
  if (n == 1) {
    WaitIfSynchronised();
    if (!one_index_write) machine::PortWriteByte(kDacWriteIndex, 0);
    WriteFadeStep(target, rising ? 1 : 0, 1);  // s / (n - 1) taken as 1 or 0: the end state
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    const int32_t s = rising ? i : n - 1 - i;
    WaitIfSynchronised();
    if (!one_index_write) machine::PortWriteByte(kDacWriteIndex, 0);
    WriteFadeStep(target, s, n - 1);
  }
}

}  // namespace

void WritePaletteToDac() {
  WaitIfSynchronised();
  machine::PortWriteByte(kDacWriteIndex, 0);
  for (int i = 0; i < kPaletteBytes; ++i) {
    machine::PortWriteByte(kDacData, decoding::Store.Palette[i]);
  }
}

void ReadPaletteFromDac() {
  uint8_t bytes[kPaletteBytes];
  machine::PortWriteByte(kDacReadIndex, 0);
  for (uint8_t& byte : bytes) byte = machine::PortReadByte(kDacData);
  decoding::StorePaletteBytes(0, bytes, kPaletteBytes);
}

void SetDacBlack() {
  WriteSameByte(0);
}

void SetDacWhite() {
  WriteSameByte(kFullIntensity);
}

void ClearPalette() {
  const uint8_t zeros[kPaletteBytes] = {};
  decoding::StorePaletteBytes(0, zeros, kPaletteBytes);
}

void FadeInFromBlack(uint16_t steps) {
  Fade(steps, Target::Black, true, true);
}
void FadeOutToBlack(uint16_t steps) {
  Fade(steps, Target::Black, false, false);
}
void FadeOutToWhite(uint16_t steps) {
  Fade(steps, Target::White, true, false);
}
void FadeInFromWhite(uint16_t steps) {
  Fade(steps, Target::White, false, false);
}
void FadeOutToGrey(uint16_t steps) {
  Fade(steps, Target::Grey, false, false);
}
void FadeInFromGrey(uint16_t steps) {
  Fade(steps, Target::Grey, true, false);
}

}  // namespace presentation
