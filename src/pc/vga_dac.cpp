// SPDX-License-Identifier: GPL-3.0-or-later
// The VGA DAC record and its ports, and the BIOS's default colour tables.
#include "pc/vga_dac.h"

#include <cstring>

#include "pc/vga.h"

namespace pc {
namespace {

VgaDac the_dac;

// The 16 EGA colours at the start of the 256-colour table.
constexpr uint8_t kEgaColours[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

constexpr uint8_t kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};

// The five levels of each block of 24 hues, from the weakest to the strongest component: high,
// medium and low intensity, each in high, medium and low saturation.
constexpr uint8_t kHueLevels[9][5] = {
    {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
    {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
    {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
};

// The hue circle of 24 steps, as level numbers (0-4) of red, green and blue: from blue, red rises
// to magenta, blue falls to red, green rises to yellow, red falls to green, blue rises to cyan and
// green falls back towards blue. Each segment moves one component by one level per step.
void HueLevels(int hue, int* r, int* g, int* b) {
  if (hue <= 4) {
    *r = hue, *g = 0, *b = 4;
  } else if (hue <= 8) {
    *r = 4, *g = 0, *b = 8 - hue;
  } else if (hue <= 12) {
    *r = 4, *g = hue - 8, *b = 0;
  } else if (hue <= 16) {
    *r = 16 - hue, *g = 4, *b = 0;
  } else if (hue <= 20) {
    *r = 0, *g = 4, *b = hue - 16;
  } else {
    *r = 0, *g = 24 - hue, *b = 4;
  }
}

}  // namespace

void DacReset(VgaDac& dac) {
  std::memset(&dac, 0, sizeof dac);
}

void DacSetWriteIndex(VgaDac& dac, uint8_t index) {
  dac.WriteIndex = index;
  dac.WriteComponent = 0;
  dac.ReadMode = false;
}

void DacSetReadIndex(VgaDac& dac, uint8_t index) {
  dac.ReadIndex = index;
  dac.ReadComponent = 0;
  dac.ReadMode = true;
}

void DacWriteData(VgaDac& dac, uint8_t value) {
  dac.WriteLatch[dac.WriteComponent] = value & 0x3F;
  if (++dac.WriteComponent < 3) return;
  std::memcpy(&dac.Entries[dac.WriteIndex * 3], dac.WriteLatch, 3);
  dac.WriteComponent = 0;
  dac.WriteIndex++;  // uint8_t: wraps from entry 255 to 0
}

uint8_t DacReadData(VgaDac& dac) {
  uint8_t value = dac.Entries[dac.ReadIndex * 3 + dac.ReadComponent];
  if (++dac.ReadComponent == 3) {
    dac.ReadComponent = 0;
    dac.ReadIndex++;  // uint8_t: wraps from entry 255 to 0
  }
  return value;
}

uint8_t DacState(const VgaDac& dac) {
  return dac.ReadMode ? 0x03 : 0x00;
}

VgaDac& TheDac() {
  return the_dac;
}

const uint8_t* DacEntries() {
  return the_dac.Entries;
}

void DefaultPalette256(uint8_t out[768]) {
  std::memset(out, 0, 768);
  for (int i = 0; i < 16; i++) std::memcpy(&out[i * 3], kEgaColours[i], 3);
  for (int i = 0; i < 16; i++) std::memset(&out[(16 + i) * 3], kGreys[i], 3);
  for (int block = 0; block < 9; block++) {
    for (int hue = 0; hue < 24; hue++) {
      int r, g, b;
      HueLevels(hue, &r, &g, &b);
      uint8_t* entry = &out[(32 + block * 24 + hue) * 3];
      entry[0] = kHueLevels[block][r];
      entry[1] = kHueLevels[block][g];
      entry[2] = kHueLevels[block][b];
    }
  }
  // Entries 248 to 255 stay black.
}

void DefaultPaletteText(uint8_t out[192]) {
  for (int i = 0; i < 64; i++) {
    out[i * 3 + 0] = static_cast<uint8_t>(42 * ((i >> 2) & 1) + 21 * ((i >> 5) & 1));
    out[i * 3 + 1] = static_cast<uint8_t>(42 * ((i >> 1) & 1) + 21 * ((i >> 4) & 1));
    out[i * 3 + 2] = static_cast<uint8_t>(42 * (i & 1) + 21 * ((i >> 3) & 1));
  }
}

}  // namespace pc
