// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor and keyboard of the stand-in PC in an SDL2 window: video memory shown through the
// DAC at 4:3, letterboxed and crisp; host keys delivered as BIOS key words; the hotkeys (F12 and
// PrintScreen save a screenshot, Alt+Enter toggles fullscreen); window close, SIGINT and SIGTERM
// end the program in order (pc::Halt(0)); the pixel under the pointer in the window title.
#pragma once
#include <cstdint>
#include <string>

#include "pc/host.h"

namespace host {

// Opens the window titled `title` (UTF-8; shown while the pointer is not over the screen) and
// installs the SIGINT and SIGTERM handlers. False when no
// window can be opened; `error` then names the problem in one line (with SDL's own words).
bool OpenMonitor(const std::string& title, std::string* error);
// Closes the window and shuts SDL down.
void CloseMonitor();

// The monitor as the stand-in PC's host (valid while the monitor is open).
pc::Host* MonitorHost();

// The host's NumLock state as SDL reports it.
bool HostNumLock();
// Sets the NumLock flag of the BIOS keyboard flags to the host's NumLock state.
void SyncNumLockFromHost();

// How many frames the monitor has rendered and presented (a frame that shows nothing new is not
// rendered again), for measurements.
uint64_t FramesRendered();

// F317 (--watch): from now on, changes on disk to what the program shows ask it for a reload, as
// F5 does. False, with the reason in `error`, when the host's file notification cannot be had.
bool WatchFiles(std::string* error);

// The window's title as the monitor last set it, for tests.
std::string MonitorTitle();

}  // namespace host
