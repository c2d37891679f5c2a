// SPDX-License-Identifier: GPL-3.0-or-later
// Shared fixture of the toolkit tests: the real dosgfx binary run in a directory of its own, a
// generated directory with a file of every kind (special names included), and the viewer's own
// decode of a file to compare the outputs with.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/program_state.h"
#include "decoding/decoding_fixture.h"
#include "decoding/image_store.h"
#include "decoding/loader.h"
#include "machine/files.h"
#include "support/temp_dir.h"

namespace toolkit_test {

using decoding_test::Bytes;
using decoding_test::Concat;
using decoding_test::Ramp;

struct RunResult {
  int Code = -1;
  std::string Out;
  std::string Err;
};

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs `dosgfx ARGS` (ARGS as shell words) with `cwd` as its current directory.
inline RunResult Dosgfx(const std::string& cwd, const std::string& args) {
  static int counter = 0;
  const std::string base = cwd + "/.run" + std::to_string(++counter);
  const std::string command = "cd '" + cwd + "' && '" DOSGFX_BINARY_DIR "/dosgfx' " + args + " >'" +
                              base + ".out' 2>'" + base + ".err'";
  const int status = std::system(command.c_str());
  RunResult run;
  run.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.Out = ReadText(base + ".out");
  run.Err = ReadText(base + ".err");
  std::remove((base + ".out").c_str());
  std::remove((base + ".err").c_str());
  return run;
}

// Runs `program ARGS` (a path, ARGS as shell words) with `cwd` as its current directory.
inline RunResult RunBinary(const std::string& cwd, const std::string& program,
                           const std::string& args) {
  static int counter = 0;
  const std::string base = cwd + "/.bin" + std::to_string(++counter);
  const std::string command =
      "cd '" + cwd + "' && '" + program + "' " + args + " >'" + base + ".out' 2>'" + base + ".err'";
  const int status = std::system(command.c_str());
  RunResult run;
  run.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.Out = ReadText(base + ".out");
  run.Err = ReadText(base + ".err");
  std::remove((base + ".out").c_str());
  std::remove((base + ".err").c_str());
  return run;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A JASC-PAL palette file of 256 entries whose values are known, and those values.
inline std::vector<uint8_t> PaletteValues() {
  std::vector<uint8_t> v(768);
  for (int i = 0; i < 768; ++i) v[i] = static_cast<uint8_t>((i * 37 + 11) % 256);
  return v;
}
inline std::string JascPalette(const std::vector<uint8_t>& v) {
  std::string text = "JASC-PAL\r\n0100\r\n256\r\n";
  for (size_t i = 0; i + 2 < v.size(); i += 3) {
    text += std::to_string(v[i]) + " " + std::to_string(v[i + 1]) + " " + std::to_string(v[i + 2]) +
            "\r\n";
  }
  return text;
}

// Sized first and then filled: GCC 12 at -O3 misreads an insert behind a one-byte list as an
// overflow.
inline Bytes PckRecord(uint8_t top, const Bytes& runs) {
  Bytes out(runs.size() + 2);
  out.front() = top;
  std::copy(runs.begin(), runs.end(), out.begin() + 1);
  out.back() = 0xFF;
  return out;
}

// A PCK file of `count` records, each different (and every 7th one empty), and its TAB.
inline void WritePck(const test_support::TempDir& dir, const std::string& name, int count) {
  Bytes pck, tab;
  for (int i = 0; i < count; ++i) {
    const Bytes w = decoding_test::Le16(static_cast<uint16_t>(pck.size()));
    tab.insert(tab.end(), w.begin(), w.end());
    if (i % 7 == 3) {
      const Bytes r = PckRecord(static_cast<uint8_t>(i % 5), {});
      pck.insert(pck.end(), r.begin(), r.end());
      continue;
    }
    Bytes runs;
    for (int run = 0; run < 1 + i % 4; ++run) {
      runs.push_back(0xFE);
      runs.push_back(static_cast<uint8_t>((i + run * 3) % 20));
      const Bytes lit =
          Ramp(static_cast<size_t>(20 + (i * 7 + run) % 25), static_cast<uint8_t>(i + run), true);
      runs.insert(runs.end(), lit.begin(), lit.end());
    }
    const Bytes r = PckRecord(static_cast<uint8_t>(i % 9), runs);
    pck.insert(pck.end(), r.begin(), r.end());
  }
  dir.Write(name, pck);
  dir.Write(name.substr(0, name.find('.')) + ".TAB", tab);
}

inline Bytes Spk(size_t rows, uint8_t first) {
  Bytes out;
  for (size_t r = 0; r < rows; ++r) {
    const Bytes t = decoding_test::SpkTransparent(static_cast<uint16_t>(10 + r % 50));
    const Bytes l =
        decoding_test::SpkLiteral(Ramp(320 - 2 * (10 + r % 50), static_cast<uint8_t>(first + r)));
    out.insert(out.end(), t.begin(), t.end());
    out.insert(out.end(), l.begin(), l.end());
  }
  const Bytes e = decoding_test::SpkEnd();
  out.insert(out.end(), e.begin(), e.end());
  return out;
}

inline Bytes Grf(uint16_t w, uint16_t h, const std::vector<uint8_t>& palette) {
  return Concat({decoding_test::Be16(static_cast<uint16_t>(w - 1)),
                 decoding_test::Be16(static_cast<uint16_t>(h - 1)),
                 {0},
                 Bytes(palette.begin(), palette.end()),
                 Ramp(size_t{w} * h, 9)});
}

inline Bytes Obr(uint16_t w, uint16_t h) {
  return Concat({decoding_test::Be16(w), decoding_test::Be16(h), Ramp(size_t{w} * h, 200)});
}

// Every kind, the special names among them.
inline void WriteEveryKind(const test_support::TempDir& dir) {
  dir.Write("SUN.SCR", Ramp(64000, 3));
  std::vector<uint8_t> own(768);
  for (int i = 0; i < 768; ++i) own[i] = static_cast<uint8_t>(255 - i % 256);
  dir.Write("PIC.GRF", Grf(40, 30, own));
  dir.Write("PIC.OBR", Obr(50, 20));
  dir.Write("FLOOR.DAT", Ramp(32 * 70, 5));
  dir.Write("DETBLOB.DAT", Ramp(16 * 40, 6));
  dir.Write("INTERWIN.DAT", Ramp(160 * 320, 7));
  dir.Write("ICONS.DAT", Spk(30, 40));
  dir.Write("TAC01.SCR", Spk(200, 50));
  dir.Write("ART.SPK", Spk(120, 60));
  dir.Write("EMPTY.SPK", decoding_test::SpkEnd());
  WritePck(dir, "MANY.PCK", 300);
}

// The viewer's first load of `name` in `directory`: the store as it is afterwards.
inline uint16_t ViewerLoad(const std::string& directory, const std::string& name,
                           uint16_t selector) {
  app::ResetProgramState();
  decoding::SetBaseDirectory(directory);
  return decoding::LoadImage(name, selector);
}

inline Bytes SpritePixels(uint16_t index, uint32_t first_row = 0, uint32_t rows = 0xFFFFFFFF) {
  const decoding::SpriteEntry& e = decoding::Store.Sprites[index];
  if (rows == 0xFFFFFFFF) rows = e.Height;
  const uint8_t* p = decoding::Store.PixelPool + e.PixelOffset + size_t{first_row} * e.Width;
  return Bytes(p, p + size_t{e.Width} * rows);
}

}  // namespace toolkit_test
