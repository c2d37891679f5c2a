// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers for the presentation tests (see presentation_test_support.h).
#include "presentation_test_support.h"

#include <algorithm>

#include "app/program_state.h"
#include "decoding/image_store.h"
#include "machine/startup_clock.h"
#include "pc/clock.h"
#include "pc/host.h"
#include "pc/machine_state.h"
#include "pc/ports.h"
#include "pc/vga.h"
#include "presentation/frame.h"

namespace presentation_test {

// Detaching the host drops one left by an earlier test, so a test that needs its own must set it
// after this call. The trace is cleared after the reset, so it keeps nothing recorded up to then.
void StartPc() {
  pc::SetHost(nullptr);
  pc::UseVirtualClock(0);
  pc::ResetMachine();
  pc::EnablePortTrace(true);
  pc::ClearPortTrace();
  app::ResetProgramState();
}

// Cuts the trace into runs of equal port, direction and width. Values don't split a run, so two
// waits with nothing between them merge into one "w".
std::string TraceShape() {
  const std::vector<pc::PortAccess>& trace = pc::PortTrace();
  std::string shape;
  size_t i = 0;
  while (i < trace.size()) {
    const pc::PortAccess& a = trace[i];
    size_t j = i + 1;
    auto same = [&](size_t k) {
      return trace[k].Port == a.Port && trace[k].Write == a.Write && trace[k].Width == a.Width;
    };
    if (a.Port == 0x3DA && !a.Write && a.Width == 8) {
      while (j < trace.size() && same(j)) ++j;
      // Retrace bits of the run: 0 or more clear, 1 or more set, then exactly one clear at the end.
      size_t k = i;
      while (k < j && (trace[k].Value & 8) == 0) ++k;
      const size_t set_from = k;
      while (k < j && (trace[k].Value & 8) != 0) ++k;
      // Needs at least one set read and exactly one read after the set ones: bits 0,1,1,0 give
      // "W", while 0,1,1 or 1,0,0 give "w".
      shape += (k > set_from && k + 1 == j) ? "W" : "w";
    } else if (a.Port == 0x3C9 && a.Width == 8) {
      while (j < trace.size() && same(j)) ++j;
      const size_t n = j - i;
      // 1,536 writes give "DD", 770 give "Dd".
      shape.append(n / 768, a.Write ? 'D' : 'r');
      if (n % 768 != 0) shape += a.Write ? 'd' : 'x';
    } else if (a.Port == 0x3C8 && a.Write && a.Value == 0) {
      shape += 'I';
    } else if (a.Port == 0x3C7 && a.Write && a.Value == 0) {
      shape += 'R';
    } else {
      shape += '?';
    }
    i = j;
  }
  return shape;
}

std::vector<Bytes> DacPasses() {
  std::vector<Bytes> passes;
  size_t filled = 0;
  for (const pc::PortAccess& a : pc::PortTrace()) {
    if (a.Port != 0x3C9 || !a.Write) continue;
    // A pass opens only when a byte arrives for it, so no writes give no passes. A short last pass
    // keeps zeros in its tail.
    if (filled == 0) passes.emplace_back();
    passes.back()[filled] = static_cast<uint8_t>(a.Value);
    filled = (filled + 1) % 768;
  }
  return passes;
}

Bytes DacNow() {
  Bytes b;
  std::copy_n(pc::DacEntries(), b.size(), b.begin());
  return b;
}

Bytes PaletteNow() {
  Bytes b;
  std::copy_n(decoding::Store.Palette, b.size(), b.begin());
  return b;
}

}  // namespace presentation_test
