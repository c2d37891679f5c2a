// SPDX-License-Identifier: GPL-3.0-or-later
// What the viewer does for the desktop around it, beside the designed program: it starts at a
// file named by its first parameter or dropped on its window, tells what its screen shows, and
// reloads the directory and the file shown when the desktop asks (F5, a change on disk, a drop).
#pragma once
#include <string>

namespace app {

// The desktop's own state, at its starting values.
void StartDesktop();

// Sets BaseDirectory from `path`: a path that names something other than a directory (a file, by
// the host's own file status) views its directory from that file on; anything else is the
// directory as typed. A first parameter, the current directory or a dropped path.
void ViewPath(const std::string& path);
// The viewed directory as typed: the one ViewPath settled, whose BaseDirectory is a short name of
// it where its path is too long for the file services.
const std::string& ViewedDirectory();
// After BuildCatalogue: the entry to start at, the file ViewPath was given when the catalogue
// lists it. A directory that cannot be listed (it may be searched but not read) shows that file
// alone when it has one of the catalogue's extensions.
void SettleStartEntry();

// Notes the palette file that a read has just put into the Palette (for ReportShown).
void NotePaletteFileRead(const char* name);

// Tells the desktop what the screen shows now: directory, file, page, palette, failure screen.
void ReportShown();

// The reload: the directory read again (new files join the catalogue, removed ones leave it), the
// file shown found again by name (else the entry now at its position), loaded afresh and shown with
// a fade on its page; with `dropped`, that path viewed as ViewPath takes it.
void Reload(const std::string& dropped);

}  // namespace app
