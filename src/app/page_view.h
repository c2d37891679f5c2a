// SPDX-License-Identifier: GPL-3.0-or-later
// The page view of the viewer: ShowPage loads the current catalogue entry when needed, draws its
// picture or one page of PCK sprites, presents it and wraps it in a fade through black or white;
// CyclePaletteFile switches between the two palette files of the current directory.
#pragma once
#include <cstdint>
#include <string>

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
  uint8_t CurrentPage = 0;
  uint8_t PageCount = 0;
  uint16_t LoadResult = 0xFFFF;  // the last load's result; -1 before the first
};

// Shows the current entry and page; `fade` wraps it in a fade chosen by the timer.
void ShowPage(bool fade);
// Reads the palette file that PaletteToggle names, from the current directory or, when the current
// directory has no file of that name, from BaseDirectory; inverts the toggle, writes the Palette
// to the DAC. False when neither directory has the file (the Palette is then as it was).
bool CyclePaletteFile();
// The read of CyclePaletteFile alone: `name` from the current directory, else from BaseDirectory;
// no toggle, no DAC.
bool ReadPaletteFile(const char* name);

// Whether the page view draws the entry `name` as sprite pages: by the name alone, ".PCK" or
// ".pck" in it (case-sensitive).
bool IsPageName(const std::string& name);

// Where the reload finds the file it showed: its page and a tall DAT picture's first row.
struct ReloadPosition {
  uint8_t Page = 0;
  uint16_t FirstRow = 0;
};
// The reload's page change: as ShowPage(true) for an entry that is not loaded, with the palette
// file read last read again after the fade out, the position kept where the file still has it,
// and the page background shown when the catalogue is now empty.
void ShowReloadedPage(const ReloadPosition& position);

}  // namespace app
