// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer application state record and its start.
#include "app/app_state.h"

#include "app/desktop.h"

namespace app {

AppState State;

void StartApp() {
  State = AppState{};
  StartDesktop();
}

}  // namespace app
