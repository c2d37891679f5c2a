// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's X11 error handler: a late SDL wake-up to a destroyed window is harmless.
#include "host/x11_errors.h"

#include <SDL.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#endif

namespace host {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

XErrorHandler FormerHandler = nullptr;

int OnXError(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  return FormerHandler != nullptr ? FormerHandler(display, error) : 0;
}

}  // namespace

void IgnoreLateWakeUpErrors() {
  if (FormerHandler != nullptr) return;
  FormerHandler = XSetErrorHandler(OnXError);
}
#else
void IgnoreLateWakeUpErrors() {}
#endif

}  // namespace host
