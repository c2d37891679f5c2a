// SPDX-License-Identifier: GPL-3.0-or-later
// X11 errors that must not end the viewer: SDL wakes its event wait by sending an event to the
// window over a second connection, and the last such wake-up may reach the server after the
// window is destroyed at exit. Xlib's default handler would then end the process with code 1.
#pragma once

namespace host {

// Installs, before SDL's video starts (SDL restores the handler it found when it quits), an
// X11 error handler that ignores a BadWindow answer to SendEvent and passes every other error to
// the handler it replaced. Does nothing where SDL has no X11 driver.
void IgnoreLateWakeUpErrors();

}  // namespace host
