// SPDX-License-Identifier: GPL-3.0-or-later
// PIT channel 0 and the BIOS tick count it drives (the tick count and midnight flag in the BIOS
// data area).
#include "pc/pit.h"

#include "pc/clock.h"
#include "pc/memory.h"

namespace pc {
namespace {

// The input clock is the 14.31818 MHz crystal divided by 12: 105/88 MHz.
constexpr uint64_t kClockNumerator = 105;
constexpr uint64_t kClockDenominator = 88000;  // per ns: 105 / (88 * 1000)

PitChannel the_pit;

uint32_t DivisorOf(uint32_t written) {
  return written == 0 ? 65536 : written;
}

// Takes a complete divisor: it starts counting at once after a command, else at the end of the
// period under way (modes 2 and 3 reload only then).
void LoadDivisor(PitChannel& pit, uint32_t written, uint64_t clocks) {
  if (!pit.Counting) {
    pit.Reload = DivisorOf(written);
    pit.NextReload = 0;
    pit.PeriodStart = clocks;
    pit.Counting = true;
  } else {
    pit.NextReload = DivisorOf(written);
  }
}

// Takes the next byte of `value` in the channel's access order; `high_next` is the flip-flop.
uint8_t ByteInAccessOrder(uint8_t access, uint16_t value, bool* high_next, bool* done) {
  if (access == 1) {
    *done = true;
    return static_cast<uint8_t>(value);
  }
  if (access == 2) {
    *done = true;
    return static_cast<uint8_t>(value >> 8);
  }
  bool high = *high_next;
  *high_next = !high;
  *done = high;
  return static_cast<uint8_t>(high ? value >> 8 : value);
}

}  // namespace

uint64_t PitClocksAt(uint64_t now_ns) {
  return static_cast<uint64_t>(static_cast<unsigned __int128>(now_ns) * kClockNumerator /
                               kClockDenominator);
}

uint64_t PitClockTime(uint64_t clocks) {
  unsigned __int128 ns =
      (static_cast<unsigned __int128>(clocks) * kClockDenominator + kClockNumerator - 1) /
      kClockNumerator;
  return ns > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(ns);
}

void PitReset(PitChannel& pit, uint64_t clocks) {
  pit = PitChannel{};
  pit.Reload = 65536;
  pit.Mode = 3;
  pit.Access = 3;
  pit.Counting = true;
  pit.PeriodStart = clocks;
}

uint64_t PitAdvance(PitChannel& pit, uint64_t clocks) {
  // A stopped channel, or a clock that was set back, restarts the period without output pulses.
  if (!pit.Counting || clocks < pit.PeriodStart) {
    pit.PeriodStart = clocks;
    return 0;
  }
  uint64_t periods = 0;
  if (pit.NextReload != 0 && clocks - pit.PeriodStart >= pit.Reload) {
    pit.PeriodStart += pit.Reload;
    pit.Reload = pit.NextReload;
    pit.NextReload = 0;
    periods = 1;
  }
  uint64_t more = (clocks - pit.PeriodStart) / pit.Reload;
  pit.PeriodStart += more * pit.Reload;
  return periods + more;
}

uint16_t PitCount(const PitChannel& pit, uint64_t clocks) {
  if (!pit.Counting) return static_cast<uint16_t>(pit.Reload);  // 65536 reads as 0
  uint64_t elapsed = clocks >= pit.PeriodStart ? clocks - pit.PeriodStart : 0;
  uint32_t n = pit.Reload;
  if (elapsed >= n) elapsed %= n;  // not advanced to `clocks`: stay within the period
  if (pit.Mode == 3 || pit.Mode == 7) {
    // Square wave: the even part of the divisor, counted down by two in each half period.
    uint64_t first_half = (n + 1) / 2;
    uint64_t step = elapsed < first_half ? elapsed : elapsed - first_half;
    return static_cast<uint16_t>((n & ~1u) - 2 * step);  // 65536 - 0 wraps to 0, as the PIT reads
  }
  return static_cast<uint16_t>(n - elapsed);  // n to 1; 65536 reads as 0
}

// F11: channel 0 only; commands for channels 1 and 2 and the read-back command are ignored.
void PitCommand(PitChannel& pit, uint8_t command, uint64_t clocks) {
  if ((command >> 6) != 0) return;  // channels 1, 2 and read-back
  uint8_t access = (command >> 4) & 3;
  if (access == 0) {
    // A second latch before the first is read out is ignored, as on the 8254.
    if (!pit.Latched) {
      pit.Latched = true;
      pit.LatchValue = PitCount(pit, clocks);
    }
    return;
  }
  pit.Access = access;
  pit.Mode = (command >> 1) & 7;
  if (pit.Mode >= 6) pit.Mode -= 4;  // 6 and 7 are aliases of 2 and 3
  pit.Bcd = command & 1;
  pit.Counting = false;
  pit.NextReload = 0;
  pit.Latched = false;
  pit.ReadHighNext = false;
  pit.WriteHighNext = false;
  pit.PeriodStart = clocks;
}

void PitWrite(PitChannel& pit, uint8_t value, uint64_t clocks) {
  if (pit.Access == 1) {
    LoadDivisor(pit, value, clocks);
  } else if (pit.Access == 2) {
    LoadDivisor(pit, static_cast<uint32_t>(value) << 8, clocks);
  } else if (!pit.WriteHighNext) {
    pit.WriteLow = value;
    pit.WriteHighNext = true;
  } else {
    pit.WriteHighNext = false;
    LoadDivisor(pit, pit.WriteLow | (static_cast<uint32_t>(value) << 8), clocks);
  }
}

uint8_t PitRead(PitChannel& pit, uint64_t clocks) {
  bool done = false;
  if (pit.Latched) {
    uint8_t value = ByteInAccessOrder(pit.Access, pit.LatchValue, &pit.ReadHighNext, &done);
    if (done) pit.Latched = false;
    return value;
  }
  return ByteInAccessOrder(pit.Access, PitCount(pit, clocks), &pit.ReadHighNext, &done);
}

uint64_t PitPeriodEnd(const PitChannel& pit) {
  if (!pit.Counting) return UINT64_MAX;
  return pit.PeriodStart + pit.Reload;
}

PitChannel& ThePit() {
  return the_pit;
}

// Brings the channel and the tick count up to input clock `clocks`.
static void UpdateTickCountAt(uint64_t clocks) {
  uint64_t periods = PitAdvance(the_pit, clocks);
  if (periods == 0) return;
  uint8_t* memory = DeviceMemory();
  uint32_t ticks = memory[kBdaTickCount] | (memory[kBdaTickCount + 1] << 8) |
                   (memory[kBdaTickCount + 2] << 16) |
                   (static_cast<uint32_t>(memory[kBdaTickCount + 3]) << 24);
  if (ticks < kTicksPerDay) {
    uint64_t total = ticks + periods;
    if (total >= kTicksPerDay) memory[kBdaMidnightFlag] = 1;
    ticks = static_cast<uint32_t>(total % kTicksPerDay);
  } else {
    // A count that a program set past midnight runs on, wrapping at 32 bits.
    ticks += static_cast<uint32_t>(periods);
  }
  for (int i = 0; i < 4; i++) memory[kBdaTickCount + i] = static_cast<uint8_t>(ticks >> (8 * i));
}

void UpdateTickCount() {
  UpdateTickCountAt(PitClocksAt(ClockNow()));
}

void StartTickCount() {
  PitAdvance(the_pit, PitClocksAt(ClockNow()));
  LocalTime local = HostLocalTime();
  uint64_t day_ns =
      ((local.Hour * 60u + local.Minute) * 60u + local.Second) * 1000000000ull + local.Nanosecond;
  // One tick per 65536 input clocks.
  uint64_t ticks = PitClocksAt(day_ns) / 65536;
  if (ticks >= kTicksPerDay) ticks = kTicksPerDay - 1;
  uint8_t* memory = DeviceMemory();
  for (int i = 0; i < 4; i++) memory[kBdaTickCount + i] = static_cast<uint8_t>(ticks >> (8 * i));
  memory[kBdaMidnightFlag] = 0;
}

uint64_t NextTickTime() {
  uint64_t end = PitPeriodEnd(the_pit);
  // A channel waiting for its divisor gives no tick; look again after a default period.
  if (end == UINT64_MAX) return ClockNow() + 54925000;
  return PitClockTime(end);
}

uint8_t PitPortIn(uint16_t port) {
  uint64_t clocks = PitClocksAt(ClockNow());
  UpdateTickCountAt(clocks);
  if (port != 0x40) return 0xFF;  // 0x43 is write-only; channels 1 and 2 are not emulated
  return PitRead(the_pit, clocks);
}

void PitPortOut(uint16_t port, uint8_t value) {
  uint64_t clocks = PitClocksAt(ClockNow());
  UpdateTickCountAt(clocks);
  if (port == 0x43) {
    PitCommand(the_pit, value, clocks);
  } else if (port == 0x40) {
    PitWrite(the_pit, value, clocks);
  }
}

}  // namespace pc
