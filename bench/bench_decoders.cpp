// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding speed from files: a 320 x 200 SCR, a 64,000-pixel SPK, a 512-sprite PCK and a
// 1,000,000-byte DAT. Each iteration is a whole load as the viewer makes it (open, decode, the
// file then held), alternating between two copies of the file so that every load opens afresh.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/program_state.h"
#include "decoding/image_store.h"
#include "decoding/loader.h"
#include "machine/files.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put(Bytes& out, std::initializer_list<uint8_t> bytes) {
  out.insert(out.end(), bytes);
}
void PutLe16(Bytes& out, uint16_t v) {
  Put(out, {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
}

// Rows of 320: 80 transparent, 160 literal, 80 transparent pixels.
Bytes MakeSpk() {
  Bytes out;
  for (int row = 0; row < 200; ++row) {
    Put(out, {0xFF, 0xFF});
    PutLe16(out, 40);
    Put(out, {0xFE, 0xFF});
    PutLe16(out, 80);
    for (int i = 0; i < 160; ++i) out.push_back(static_cast<uint8_t>(row + i));
    Put(out, {0xFF, 0xFF});
    PutLe16(out, 40);
  }
  Put(out, {0xFD, 0xFF});
  return out;
}

// 512 sprites of 31 x 24: each row a run of 5 transparent pixels then 26 literals.
Bytes MakePck(Bytes* tab) {
  Bytes out;
  tab->clear();
  for (int s = 0; s < 512; ++s) {
    PutLe16(*tab, static_cast<uint16_t>(out.size()));
    out.push_back(static_cast<uint8_t>(s % 8));  // top offset
    for (int row = 0; row < 24; ++row) {
      Put(out, {0xFE, 6});
      for (int i = 0; i < 26; ++i) out.push_back(static_cast<uint8_t>((s + row + i) % 250));
    }
    out.push_back(0xFF);
  }
  return out;
}

class Fixture {
 public:
  Fixture() {
    char templ[] = "/tmp/dosgfx-bench-XXXXXX";
    if (mkdtemp(templ) == nullptr) abort();
    dir_ = templ;
    Bytes screen(64000);
    for (size_t i = 0; i < screen.size(); ++i) screen[i] = static_cast<uint8_t>(i * 7);
    Bytes dat(1000000);
    for (size_t i = 0; i < dat.size(); ++i) dat[i] = static_cast<uint8_t>(i * 13);
    const Bytes spk = MakeSpk();
    Bytes tab;
    const Bytes pck = MakePck(&tab);
    for (const char* copy : {"A", "B"}) {
      Write(std::string(copy) + ".SCR", screen);
      Write(std::string(copy) + ".SPK", spk);
      Write(std::string(copy) + ".DAT", dat);
    }
    // A.TAB lists sprites 0 to 255, B.TAB sprites 256 to 511 of the same file: one load of each
    // decodes all 512 (a load of all stops at 256, the size of the directory).
    Write("A.PCK", pck);
    Write("B.PCK", pck);
    Write("A.TAB", Bytes(tab.begin(), tab.begin() + 512));
    Write("B.TAB", Bytes(tab.begin() + 512, tab.end()));
    for (const char* copy : {"F", "G"}) {
      Write(std::string(copy) + ".PCK", pck);
      Write(std::string(copy) + ".TAB", tab);
    }
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& Dir() const { return dir_; }

 private:
  void Write(const std::string& name, const Bytes& bytes) {
    FILE* f = std::fopen((dir_ + "/" + name).c_str(), "wb");
    if (f == nullptr) abort();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  std::string dir_;
};

Fixture& Files() {
  static Fixture fixture;
  return fixture;
}

void Start() {
  app::ResetProgramState();
  decoding::SetBaseDirectory(Files().Dir());
}

// One load per iteration, alternating A and B; a reset before each, as the page view does.
void LoadAlternating(benchmark::State& state, const char* a, const char* b, int64_t items) {
  Start();
  bool flip = false;
  for (auto _ : state) {
    decoding::Store.SpriteCount = 0;
    const uint16_t r = decoding::LoadImage(flip ? b : a, decoding::kAllSprites);
    if (r == decoding::kLoadFailed) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(decoding::Store.PixelPool[0]);
    flip = !flip;
  }
  state.SetItemsProcessed(state.iterations() * items);
  decoding::StartDecoding();
}

void BM_LoadScr(benchmark::State& state) {
  LoadAlternating(state, "A.SCR", "B.SCR", 64000);
}
void BM_LoadSpk64000(benchmark::State& state) {
  LoadAlternating(state, "A.SPK", "B.SPK", 64000);
}
void BM_LoadDat1000000(benchmark::State& state) {
  LoadAlternating(state, "A.DAT", "B.DAT", 1000000);
}

// All 512 sprites of the PCK file: two loads (A.PCK then B.PCK) per iteration, with a reset
// between them.
void BM_LoadPck512Sprites(benchmark::State& state) {
  Start();
  for (auto _ : state) {
    for (const char* name : {"A.PCK", "B.PCK"}) {
      decoding::Store.SpriteCount = 0;
      if (decoding::LoadImage(name, decoding::kAllSprites) != 255) state.SkipWithError("load");
    }
  }
  state.SetItemsProcessed(state.iterations() * 512);  // sprites
  decoding::StartDecoding();
}

// The viewer's own load of that file with its full TAB: the first 256 sprites fill the directory.
void BM_LoadPckFillsDirectory(benchmark::State& state) {
  LoadAlternating(state, "F.PCK", "G.PCK", 256);  // sprites
}

BENCHMARK(BM_LoadScr);
BENCHMARK(BM_LoadSpk64000);
BENCHMARK(BM_LoadPck512Sprites);
BENCHMARK(BM_LoadPckFillsDirectory);
BENCHMARK(BM_LoadDat1000000);

}  // namespace

BENCHMARK_MAIN();
