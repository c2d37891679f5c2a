// SPDX-License-Identifier: GPL-3.0-or-later
// Fixtures of the viewer's whole-program tests: picture and palette files written into temporary
// directories, the expected DAC contents of the palette files, and a run of the viewer that records
// the program's state at every key wait.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/catalogue.h"
#include "app/page_view.h"
#include "decoding/image_store.h"
#include "machine/startup_clock.h"
#include "pc/desktop.h"
#include "pc/ports.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

namespace viewer_test {

using Bytes = std::vector<uint8_t>;
using Dac = std::array<uint8_t, 768>;
using test_support::ScriptedHost;
using test_support::TempDir;

// 8-bit palettes of the two palette files and of a GRF picture, entry by entry.
inline std::array<uint8_t, 3> Palette1Entry(int i) {
  return {uint8_t(i), uint8_t(255 - i), uint8_t((i * 7) & 255)};
}
inline std::array<uint8_t, 3> Palette2Entry(int i) {
  return {uint8_t(255 - i), uint8_t(i), 128};
}
inline std::array<uint8_t, 3> GrfPaletteEntry(int i) {
  return {255, uint8_t((i * 3) & 255), 40};
}

template <typename Entry>
std::string JascPal(Entry entry) {
  std::string text = "JASC-PAL\r\n0100\r\n256\r\n";
  for (int i = 0; i < 256; ++i) {
    auto e = entry(i);
    text += std::to_string(e[0]) + " " + std::to_string(e[1]) + " " + std::to_string(e[2]) + "\r\n";
  }
  return text;
}

// What the DAC holds after the palette is read and scaled to 6 bits.
template <typename Entry>
Dac DacOf(Entry entry) {
  Dac dac{};
  for (int i = 0; i < 256; ++i) {
    auto e = entry(i);
    for (int c = 0; c < 3; ++c) dac[3 * i + c] = e[c] >> 2;
  }
  return dac;
}
inline Dac Dac1() {
  return DacOf(Palette1Entry);
}
inline Dac Dac2() {
  return DacOf(Palette2Entry);
}
inline Dac DacGrf() {
  return DacOf(GrfPaletteEntry);
}
inline Dac DacFilled(uint8_t value) {
  Dac dac;
  dac.fill(value);
  return dac;
}

inline void WritePaletteFiles(const TempDir& dir) {
  dir.Write("paleta1.pal", JascPal(Palette1Entry));
  dir.Write("paleta2.pal", JascPal(Palette2Entry));
}

// A full screen of one colour.
inline Bytes Scr(uint8_t colour) {
  return Bytes(64000, colour);
}

// An OBR picture of one colour (header: width, height, big-endian).
inline Bytes Obr(uint16_t width, uint16_t height, uint8_t colour) {
  Bytes b = {uint8_t(width >> 8), uint8_t(width), uint8_t(height >> 8), uint8_t(height)};
  b.insert(b.end(), size_t(width) * height, colour);
  return b;
}

// A GRF picture of one colour with the palette GrfPaletteEntry (header: width - 1, height - 1).
inline Bytes Grf(uint16_t width, uint16_t height, uint8_t colour) {
  uint16_t w = width - 1, h = height - 1;
  Bytes b = {uint8_t(w >> 8), uint8_t(w), uint8_t(h >> 8), uint8_t(h), 0};
  for (int i = 0; i < 256; ++i) {
    auto e = GrfPaletteEntry(i);
    b.insert(b.end(), e.begin(), e.end());
  }
  b.insert(b.end(), size_t(width) * height, colour);
  return b;
}

// A DAT picture 32 pixels wide whose row r has colour r (mod 256).
inline Bytes Dat(int rows) {
  Bytes b;
  for (int r = 0; r < rows; ++r) b.insert(b.end(), 32, uint8_t(r));
  return b;
}

// A PCK file of `count` sprites and its TAB: sprite i is one row of 31 pixels of colour i + 1.
struct Pck {
  Bytes File, Tab;
};
inline Pck PckSprites(int count) {
  Pck p;
  for (int i = 0; i < count; ++i) {
    uint16_t offset = uint16_t(p.File.size());
    p.Tab.push_back(uint8_t(offset));
    p.Tab.push_back(uint8_t(offset >> 8));
    p.File.insert(p.File.end(), {0x00, 0xFE, 0x01});  // top offset 0, a run of 0 transparent
    p.File.insert(p.File.end(), 31, uint8_t(i + 1));
    p.File.push_back(0xFF);
  }
  return p;
}
inline void WritePck(const TempDir& dir, const std::string& stem, const std::string& ext, int count,
                     const std::string& tab_ext = "TAB") {
  Pck p = PckSprites(count);
  dir.Write(stem + "." + ext, p.File);
  dir.Write(stem + "." + tab_ext, p.Tab);
}

// A screen of colour 255 with PCK sprites drawn at the given cells (sprite index, column, row).
struct Cell {
  int Sprite, Column, Row;
};
inline std::array<uint8_t, 64000> PageScreen(const std::vector<Cell>& cells) {
  std::array<uint8_t, 64000> screen;
  screen.fill(255);
  for (const Cell& c : cells) {
    for (int x = 0; x < 31; ++x)
      screen[33 * c.Row * 320 + 32 * c.Column + x] = uint8_t(c.Sprite + 1);
  }
  return screen;
}
inline std::array<uint8_t, 64000> FilledScreen(uint8_t colour) {
  std::array<uint8_t, 64000> screen;
  screen.fill(colour);
  return screen;
}

// The program's state when it waited for a key.
struct KeyWait {
  size_t TraceSize;  // port accesses recorded before this wait
  uint16_t CurrentEntry, LoadedEntry;
  uint8_t CurrentPage, PageCount;
  uint16_t FirstRow;
  uint8_t FileKind;
  bool PaletteToggle;
  std::string BaseDirectory;
  bool VsyncEnabled;
  pc::ShownState Shown;  // what the program last told the desktop it shows
  uint64_t Reloads;      // reloads run so far
};

// One run of the viewer with a key script, and what it left behind.
struct ViewerRun {
  int ExitCode = -1;
  std::vector<KeyWait> Waits;
  std::vector<pc::PortAccess> Trace;
  std::vector<test_support::ScreenShot> Shots;  // the screen at each key wait
};

struct RunSetup {
  std::vector<std::string> Args;
  std::string WorkingDirectory;
  std::vector<uint16_t> Keys;
  std::optional<uint8_t> TimerByte = uint8_t{0x40};  // a fade through black unless told otherwise
  bool KeepAllFrames = false;
  std::function<void(size_t)> OnKeyWait;  // runs after the state is recorded
  std::function<void()> AfterPowerOn;
  // Reloads the desktop asks for instead of a key: after that many keys, the path dropped ("" for
  // a reload of what is shown).
  std::vector<std::pair<size_t, std::string>> Reloads;
};

inline ViewerRun RunViewer(ScriptedHost& host, const RunSetup& setup) {
  ViewerRun run;
  host.SetScript(setup.Keys);
  host.SetTimerByte(setup.TimerByte);
  host.KeepAllFrames(setup.KeepAllFrames);
  host.SetReloadRequests(setup.Reloads);
  host.SetOnKeyWait([&run, &setup](size_t index) {
    KeyWait w;
    w.TraceSize = pc::PortTrace().size();
    w.CurrentEntry = app::State.Catalogue.CurrentEntry;
    w.LoadedEntry = app::State.Catalogue.LoadedEntry;
    w.CurrentPage = app::State.View.CurrentPage;
    w.PageCount = app::State.View.PageCount;
    w.FirstRow = decoding::Store.Sprites[0].FirstRow;
    w.FileKind = decoding::Store.FileKind;
    w.PaletteToggle = app::State.PaletteToggle;
    w.BaseDirectory = decoding::State.BaseDirectory;
    w.VsyncEnabled = machine::State.VsyncEnabled;
    w.Shown = pc::Shown();
    w.Reloads = pc::ReloadsRun();
    run.Waits.push_back(w);
    if (setup.OnKeyWait) setup.OnKeyWait(index);
  });
  test_support::ViewerRunOptions options;
  options.Args = setup.Args;
  options.WorkingDirectory = setup.WorkingDirectory;
  options.TracePorts = true;
  options.AfterPowerOn = setup.AfterPowerOn;
  run.ExitCode = test_support::RunViewerOnHost(host, options);
  run.Trace = pc::PortTrace();
  run.Shots = host.KeyWaitShots();
  host.SetOnKeyWait(nullptr);
  host.SetReloadRequests({});
  return run;
}

// Port accesses in trace positions [from, to).
inline int CountAccesses(const std::vector<pc::PortAccess>& trace, size_t from, size_t to,
                         uint16_t port, bool write) {
  int n = 0;
  for (size_t i = from; i < to && i < trace.size(); ++i) {
    if (trace[i].Port == port && trace[i].Write == write) ++n;
  }
  return n;
}

// The DAC data bytes written in trace positions [from, to).
inline Bytes DacData(const std::vector<pc::PortAccess>& trace, size_t from, size_t to) {
  Bytes data;
  for (size_t i = from; i < to && i < trace.size(); ++i) {
    if (trace[i].Port == 0x3C9 && trace[i].Write) data.push_back(uint8_t(trace[i].Value));
  }
  return data;
}

// Positions of the writes to the DAC's write index in [from, to).
inline std::vector<size_t> IndexWrites(const std::vector<pc::PortAccess>& trace, size_t from,
                                       size_t to) {
  std::vector<size_t> at;
  for (size_t i = from; i < to && i < trace.size(); ++i) {
    if (trace[i].Port == 0x3C8 && trace[i].Write) at.push_back(i);
  }
  return at;
}

// Every test runs the viewer on palette files in `work` (the current directory) and pictures in
// `pics` (the first parameter).
class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override { WritePaletteFiles(work); }
  RunSetup ScriptFor(std::vector<uint16_t> keys) const {
    RunSetup setup;
    setup.Args = {pics.Path()};
    setup.WorkingDirectory = work.Path();
    setup.Keys = std::move(keys);
    return setup;
  }
  ViewerRun Start(const RunSetup& setup) { return RunViewer(host, setup); }

  TempDir work;
  TempDir pics;
  ScriptedHost host;
};

}  // namespace viewer_test
