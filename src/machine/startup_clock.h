// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up switch and the clock restore of the viewer: VsyncEnabled from the command line, the
// shared LineBuffer, the CMOS primitives and the exit action that sets the DOS date and time from
// the CMOS clock.
#pragma once
#include <cstdint>
#include <string>

namespace machine {

extern bool VsyncEnabled;
extern std::string LineBuffer;

uint8_t BcdToValue(uint8_t b);
uint8_t ValueToBcd(uint8_t v);
uint8_t CmosRead(uint8_t reg);
void CmosWrite(uint8_t reg, uint8_t value);
void ScanStartupSwitches();
void RestoreClockFromCmos();  // the module's exit action

void StartMachine();  // module start: LineBuffer emptied, exit action installed, switches scanned
void EndMachine();    // module end: LineBuffer released

}  // namespace machine
