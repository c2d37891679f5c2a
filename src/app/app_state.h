// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer application's state in one record: the catalogue, the view state, the palette toggle
// and the last key. A reset by assignment gives every field its starting value.
#pragma once
#include <cstdint>

#include "app/catalogue.h"
#include "app/page_view.h"

namespace app {

struct AppState {
  FileCatalogue Catalogue;  // no entries, CurrentEntry 0, nothing loaded
  ViewState View;           // page 0 of 0, no load result
  // The palette file that CyclePaletteFile reads next: false "paleta1.pal", true "paleta2.pal".
  bool PaletteToggle = false;
  uint16_t LastKey = 0;  // the key word most recently taken from the keyboard ring
};

extern AppState State;

// Start state of the module: State = AppState{}, and the desktop's state (app/desktop.h).
void StartApp();

}  // namespace app
