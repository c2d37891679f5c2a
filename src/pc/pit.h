// SPDX-License-Identifier: GPL-3.0-or-later
// Channel 0 of the stand-in PC's programmable interval timer (ports 0x40 and 0x43), counting down
// at the PIT's input clock of 105/88 MHz (about 1,193,182 Hz), and the BIOS tick count that its
// output advances: one tick at the end of each counting period, 0x1800B0 ticks a day. Channels 1
// and 2, the read-back command and BCD counting are not emulated (counts are always binary).
#pragma once
#include <cstdint>

namespace pc {

constexpr uint32_t kTicksPerDay = 0x1800B0;

struct PitChannel {
  uint32_t Reload;      // the divisor, 1 to 65536 (a written 0 counts as 65536)
  uint32_t NextReload;  // a divisor written while counting, taken at the end of the period; 0: none
  uint8_t Mode;         // 0 to 5; 3 counts down by two, twice a period; the others by one
  uint8_t Access;       // 1 low byte only, 2 high byte only, 3 low byte then high byte
  bool Bcd;             // the BCD bit of the last command (kept, not used for counting)
  bool Counting;        // false from a command until its divisor is written
  uint64_t PeriodStart;  // input clock at which the current period began
  bool Latched;          // a latch command holds LatchValue until it is read out
  uint16_t LatchValue;
  bool ReadHighNext;   // the read flip-flop: the next read of a two-byte count takes its high byte
  bool WriteHighNext;  // the write flip-flop, the same for writes
  uint8_t WriteLow;    // the low byte written, waiting for the high byte
};

// Input clocks since power-on at `now_ns`, and the moment (rounded up) a clock count is reached.
uint64_t PitClocksAt(uint64_t now_ns);
uint64_t PitClockTime(uint64_t clocks);

// The BIOS's programming at power-on: mode 3, low then high byte, divisor 65536, counting from
// input clock `clocks`.
void PitReset(PitChannel& pit, uint64_t clocks);
// Moves the channel up to input clock `clocks`; returns how many periods ended since the last call
// (the output pulses, each a timer interrupt).
uint64_t PitAdvance(PitChannel& pit, uint64_t clocks);
// The counter as it stands at `clocks` (the channel must be advanced to `clocks` first).
uint16_t PitCount(const PitChannel& pit, uint64_t clocks);
// Port 0x43: a command byte. Commands for channels 1 and 2 and read-back are ignored.
void PitCommand(PitChannel& pit, uint8_t command, uint64_t clocks);
// Port 0x40 written and read.
void PitWrite(PitChannel& pit, uint8_t value, uint64_t clocks);
uint8_t PitRead(PitChannel& pit, uint64_t clocks);
// The input clock at which the current period ends; UINT64_MAX while the channel waits for a count.
uint64_t PitPeriodEnd(const PitChannel& pit);

// The stand-in PC's channel 0, which drives the tick count at 0x46C.
PitChannel& ThePit();
// Brings the tick count up to the clock: adds the periods that ended, wrapping at midnight (count
// back to 0, midnight flag at 0x470 set).
void UpdateTickCount();
// Sets the tick count from the host's local time of day, with the channel up to the clock.
void StartTickCount();
// The moment the tick count next advances.
uint64_t NextTickTime();
// Ports 0x40 to 0x43 as the port bus reaches them; every access brings the tick count up to date.
uint8_t PitPortIn(uint16_t port);
void PitPortOut(uint16_t port, uint8_t value);

}  // namespace pc
