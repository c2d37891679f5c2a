// SPDX-License-Identifier: GPL-3.0-or-later
// Palette hardware and fades: the image store's Palette to and from the VGA DAC, black and white,
// and the six fades, one step per vertical retrace when VsyncEnabled.
#pragma once
#include <cstdint>

namespace presentation {

void WritePaletteToDac();
void ReadPaletteFromDac();
void SetDacBlack();
void SetDacWhite();
void ClearPalette();
void FadeInFromBlack(uint16_t steps);
void FadeOutToBlack(uint16_t steps);
void FadeOutToWhite(uint16_t steps);
void FadeInFromWhite(uint16_t steps);
void FadeOutToGrey(uint16_t steps);
void FadeInFromGrey(uint16_t steps);

}  // namespace presentation
