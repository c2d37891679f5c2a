// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up switch and the clock restore of the viewer: VsyncEnabled from the command line, the
// shared LineBuffer, BCD and CMOS primitives, and the exit action that sets the DOS date and time
// from the CMOS clock.
#include "machine/startup_clock.h"

#include "machine/files.h"
#include "machine/ports_timing.h"
#include "pc/dos_clock.h"
#include "pc/runtime.h"

namespace machine {

MachineState State;

namespace {

constexpr uint16_t kCmosIndex = 0x70;
constexpr uint16_t kCmosData = 0x71;
constexpr uint8_t kCmosSeconds = 0, kCmosMinutes = 2, kCmosHours = 4;
constexpr uint8_t kCmosDay = 7, kCmosMonth = 8, kCmosYear = 9;

}  // namespace

uint8_t BcdToValue(uint8_t b) {
  return static_cast<uint8_t>((b >> 4) * 10 + (b & 0x0F));  // any byte: at most 15 * 10 + 15
}

uint8_t ValueToBcd(uint8_t v) {
  return static_cast<uint8_t>((v / 10) * 16 + v % 10);  // modulo 256 above 99
}

uint8_t CmosRead(uint8_t reg) {
  PortWriteByte(kCmosIndex, reg);
  return PortReadByte(kCmosData);
}

void CmosWrite(uint8_t reg, uint8_t value) {
  PortWriteByte(kCmosIndex, reg);
  PortWriteByte(kCmosData, value);
}

void ScanStartupSwitches() {
  State.VsyncEnabled = true;
  for (int i = 1; i <= pc::ParamCount(); i++) {
    std::string parameter = pc::ParamStr(i);
    if (parameter.size() >= 2 && (parameter[1] == 'V' || parameter[1] == 'v')) {
      State.VsyncEnabled = false;
    }
  }
}

void RestoreClockFromCmos() {
  pc::ExitProc() = State.SavedExitAction;
  uint8_t y = BcdToValue(CmosRead(kCmosYear));
  uint16_t year = static_cast<uint16_t>(y >= 80 && y <= 99 ? 1900 + y : 2000 + y);
  uint8_t day = BcdToValue(CmosRead(kCmosDay));
  uint8_t month = BcdToValue(CmosRead(kCmosMonth));
  pc::DosSetDate(year, month, day);
  uint8_t second = BcdToValue(CmosRead(kCmosSeconds));
  uint8_t minute = BcdToValue(CmosRead(kCmosMinutes));
  uint8_t hour = BcdToValue(CmosRead(kCmosHours));
  pc::DosSetTime(hour, minute, second, 0);
}

void StartMachine() {
  State.LineBuffer.clear();
  State.SavedExitAction = pc::ExitProc();
  pc::ExitProc() = RestoreClockFromCmos;
  ScanStartupSwitches();
}

void ResetMachineState() {
  State = MachineState{};
  StartFiles();
}

void EndMachine() {
  State.LineBuffer.clear();
  State.LineBuffer.shrink_to_fit();
}

}  // namespace machine
