// SPDX-License-Identifier: GPL-3.0-or-later
// The page view of the viewer: ShowPage loads the current catalogue entry when needed, draws its
// picture or one page of PCK sprites, presents it and wraps it in a fade through black or white;
// CyclePaletteFile switches between the two palette files of the current directory.
#pragma once
#include <cstdint>

namespace app {

constexpr int kCellsPerPage = 60;
constexpr int kPageColumns = 10;
constexpr int kPageRows = 6;
constexpr int kCellWidth = 32;
constexpr int kCellHeight = 33;
constexpr uint8_t kPageBackground = 255;
constexpr uint16_t kFadeSteps = 32;

constexpr const char* kPaletteFile1 = "paleta1.pal";
constexpr const char* kPaletteFile2 = "paleta2.pal";

struct ViewState {
  uint8_t CurrentPage;
  uint8_t PageCount;
  uint16_t LoadResult;
};

extern ViewState View;
// The palette file that CyclePaletteFile reads next: false "paleta1.pal", true "paleta2.pal".
extern bool PaletteToggle;

// Shows the current entry and page; `fade` wraps it in a fade chosen by the timer.
void ShowPage(bool fade);
// Reads the palette file that PaletteToggle names, from the current directory or, when the current
// directory has no file of that name, from BaseDirectory; inverts the toggle, writes the Palette
// to the DAC. False when neither directory has the file (the Palette is then as it was).
bool CyclePaletteFile();

// Start state: page 0 of 0, no load result, PaletteToggle false.
void StartPageView();

}  // namespace app
