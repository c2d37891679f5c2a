// SPDX-License-Identifier: GPL-3.0-or-later
// Power-on of the stand-in PC: every device into its starting state.
#include "pc/machine_state.h"

#include "pc/clock.h"
#include "pc/cmos.h"
#include "pc/desktop.h"
#include "pc/dos_clock.h"
#include "pc/host.h"
#include "pc/memory.h"
#include "pc/pit.h"
#include "pc/ports.h"
#include "pc/vga.h"

namespace pc {

void ResetMachine() {
  PitReset(ThePit(), PitClocksAt(ClockNow()));
  ResetMemory();
  ResetVga();
  CmosReset(TheCmos());
  ResetDosClock();
  EnablePortTrace(false);
  ClearPortTrace();
  ResetWaits();
  ResetDesktop();
}

}  // namespace pc
