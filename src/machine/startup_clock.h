// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up switch and the clock restore of the viewer: VsyncEnabled from the command line, the
// shared LineBuffer, the CMOS primitives and the exit action that sets the DOS date and time from
// the CMOS clock.
#pragma once
#include <cstdint>
#include <string>

#include "machine/program.h"

namespace machine {

// The state of the start-up switch and the clock restore, in one record: a reset by assignment
// gives every field its starting value.
struct MachineState {
  bool VsyncEnabled = true;  // off when the retrace switch was given
  // The line that the palette-file reader parses.
  std::string LineBuffer;
  Action SavedExitAction = nullptr;  // the exit action RestoreClockFromCmos puts back
};

extern MachineState State;

uint8_t BcdToValue(uint8_t b);
uint8_t ValueToBcd(uint8_t v);
uint8_t CmosRead(uint8_t reg);
void CmosWrite(uint8_t reg, uint8_t value);
void ScanStartupSwitches();
void RestoreClockFromCmos();  // the module's exit action

void StartMachine();  // module start: LineBuffer emptied, exit action installed, switches scanned
void EndMachine();    // module end: LineBuffer released

// Every field of State and of the file services at its starting value, without installing the
// exit action or reading the command line: the reset of the module for tests.
void ResetMachineState();

}  // namespace machine
