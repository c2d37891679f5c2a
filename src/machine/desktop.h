// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's two exchanges with the desktop around it, beside the seam of the designed program:
// it tells what its screen shows (for the window's title), and it installs the reload that the
// desktop asks for (F5, a file that changed on disk, a file dropped on the window).
#pragma once
#include <cstdint>
#include <string>

namespace machine {

enum class ShownPalette : uint8_t { VgaColours, File1, File2, Own };

// What the screen shows: the viewed directory as typed, the catalogue entry (empty while there is
// none), the page of a sprite page layout (from 1; PageCount 0 for one picture), where its colours
// come from, and whether it loaded (false: the failure screen).
struct ShownReport {
  std::string Directory;
  std::string Name;
  uint16_t Page = 0;
  uint16_t PageCount = 0;
  ShownPalette Palette = ShownPalette::VgaColours;
  bool Loads = true;
};

void TellShown(const ShownReport& report);

// The program's reload, given a dropped path to view or "" for what is shown. It runs at a key
// wait (inside WaitKeyWord, between two polls of the keyboard), never during a page change.
using ReloadAction = void (*)(const std::string& path);
void SetReloadAction(ReloadAction action);

}  // namespace machine
