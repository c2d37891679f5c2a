// SPDX-License-Identifier: GPL-3.0-or-later
// The window title as UTF-8 text, whatever the locale: SDL hands an X11 title to the window system
// in the locale's encoding, which in the C locale the viewer runs in turns "—" into "â".
#pragma once
#include <string>

struct SDL_Window;

namespace host {

// Sets the title of `window` to the UTF-8 text `title`. On X11 both WM_NAME and _NET_WM_NAME
// carry it as UTF8_STRING; elsewhere SDL's own title is what the window system shows.
void SetWindowTitle(SDL_Window* window, const std::string& title);

}  // namespace host
