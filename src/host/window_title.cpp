// SPDX-License-Identifier: GPL-3.0-or-later
// The window title in UTF-8: SDL's title, then on X11 the title properties set as UTF-8.
#include "host/window_title.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace host {

// Sets the title through SDL first, then on X11 writes the same bytes again as UTF8_STRING
// properties, which replace what SDL put there.
void SetWindowTitle(SDL_Window* window, const std::string& title) {
  SDL_SetWindowTitle(window, title.c_str());
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo fails unless the caller has filled in the SDL version it was built with.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  const Window x11_window = info.info.x11.window;
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const auto* text = reinterpret_cast<const unsigned char*>(title.data());
  const int length = static_cast<int>(title.size());
  XChangeProperty(display, x11_window, XA_WM_NAME, utf8, 8, PropModeReplace, text, length);
  XChangeProperty(display, x11_window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8,
                  PropModeReplace, text, length);
  // Xlib queues requests; without the flush the new title could wait until some later call sends
  // the queue.
  XFlush(display);
#endif
}

}  // namespace host
