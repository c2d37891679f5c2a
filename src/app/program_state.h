// SPDX-License-Identifier: GPL-3.0-or-later
// One reset of the whole program's state, for tests and tools that drive the modules without
// running the viewer.
#pragma once

namespace app {

// Every module of the viewer at its starting values: the machine services (switch, LineBuffer,
// file services), the image store and the objects beside it (a held file is closed), the frame
// buffer, the catalogue, the view state and the key. The stand-in PC is not touched: powering it
// on is pc::ResetMachine, and no mode is set and no exit action installed.
void ResetProgramState();

}  // namespace app
