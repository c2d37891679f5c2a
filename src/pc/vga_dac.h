// SPDX-License-Identifier: GPL-3.0-or-later
// The VGA DAC of the stand-in PC: 256 colour entries of 6-bit red, green and blue behind the read
// index (port 0x3C7), the write index (0x3C8) and the data port (0x3C9). Also the colour tables
// that the BIOS loads into it when it sets a video mode.
#pragma once
#include <cstdint>

namespace pc {

struct VgaDac {
  uint8_t Entries[768];    // red, green, blue of entry 0 first; each 0 to 63
  uint8_t WriteIndex;      // the entry the next complete write goes to
  uint8_t ReadIndex;       // the entry the next reads come from
  uint8_t WriteComponent;  // 0 red, 1 green, 2 blue: which value the next data write is
  uint8_t ReadComponent;   // the same for data reads
  uint8_t WriteLatch[3];   // an entry is stored only once its blue value arrives
  bool ReadMode;           // the read index was set last (port 0x3C7 reads 3), else 0
};

// Power-on state: all entries black, both indexes 0, write mode.
void DacReset(VgaDac& dac);
// Port 0x3C8 written: writes start at `index`, with its red value.
void DacSetWriteIndex(VgaDac& dac, uint8_t index);
// Port 0x3C7 written: reads start at `index`, with its red value.
void DacSetReadIndex(VgaDac& dac, uint8_t index);
// Port 0x3C9 written: the next of red, green, blue; the DAC keeps the low 6 bits. After blue the
// entry is stored and the write index moves on, from 255 back to 0.
void DacWriteData(VgaDac& dac, uint8_t value);
// Port 0x3C9 read: the next of red, green, blue of the read entry; after blue the read index moves
// on, from 255 back to 0.
uint8_t DacReadData(VgaDac& dac);
// Port 0x3C7 read: the DAC state, 0x03 after the read index was set, 0x00 after the write index.
uint8_t DacState(const VgaDac& dac);

// The DAC of the stand-in PC, the one behind its ports.
VgaDac& TheDac();

// The VGA BIOS's default colours of the 256-colour mode 0x13: the 16 EGA colours, 16 greys, 216
// colours in 3 intensities x 3 saturations x 24 hues, and 8 black entries.
void DefaultPalette256(uint8_t out[768]);
// The 64 colours that the BIOS loads for the 16-colour text modes, entry i holding the EGA colour
// with bits rgbRGB of i (capitals two thirds of full intensity, small letters one third).
void DefaultPaletteText(uint8_t out[192]);

}  // namespace pc
