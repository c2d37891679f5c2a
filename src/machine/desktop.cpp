// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop exchanges on the stand-in PC.
#include "machine/desktop.h"

#include "pc/desktop.h"

namespace machine {

// Hands the viewer's report and reload function to the pc layer, which has its own matching types.
// The palette crosses by a plain cast, so these assertions stop the build if the two enumerations
// ever number a source differently.
static_assert(static_cast<int>(ShownPalette::VgaColours) ==
                  static_cast<int>(pc::ShownPalette::VgaColours) &&
              static_cast<int>(ShownPalette::File1) == static_cast<int>(pc::ShownPalette::File1) &&
              static_cast<int>(ShownPalette::File2) == static_cast<int>(pc::ShownPalette::File2) &&
              static_cast<int>(ShownPalette::Own) == static_cast<int>(pc::ShownPalette::Own));

void TellShown(const ShownReport& report) {
  pc::ShownState state;
  state.Directory = report.Directory;
  state.Name = report.Name;
  state.Page = report.Page;
  state.PageCount = report.PageCount;
  state.Palette = static_cast<pc::ShownPalette>(report.Palette);
  state.Loads = report.Loads;
  pc::SetShown(state);
}

// The action is a bare function pointer, so it can carry no state of its own.
void SetReloadAction(ReloadAction action) {
  pc::SetReloadAction(action);
}

}  // namespace machine
