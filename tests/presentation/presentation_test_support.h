// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers for the presentation tests: a stand-in PC at power-on on the virtual clock with the port
// trace on, and a compact reading of the trace.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace presentation_test {

using Bytes = std::array<uint8_t, 768>;

// Power-on PC, virtual clock at 0, port trace on and empty, VsyncEnabled true, image store and
// frame at their start state.
void StartPc();

// The trace as tokens: "W" a run of 0x3DA reads that waits out one whole retrace end (bit 3 clear
// or not, then set, then clear as the last read), "w" any other run of 0x3DA reads; "I" a write of
// 0 to 0x3C8, "R" a write of 0 to 0x3C7; "D" each 768 writes to 0x3C9, "r" each 768 reads of 0x3C9
// ("d" / "x" for a run that is not a multiple of 768); "?" anything else.
std::string TraceShape();

// The bytes written to 0x3C9, cut into passes of 768.
std::vector<Bytes> DacPasses();

// The DAC's entries and the Palette now.
Bytes DacNow();
Bytes PaletteNow();

}  // namespace presentation_test
