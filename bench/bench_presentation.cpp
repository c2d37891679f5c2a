// SPDX-License-Identifier: GPL-3.0-or-later
// Presentation speed: the blitter (opaque and transparent), a page of 60 PCK-sized sprites, the
// present to video memory and one fade step, all without the retrace wait; and the real-clock
// length of a 32-step fade with the retrace wait (manual time, one fade per iteration).
#include <benchmark/benchmark.h>

#include <chrono>

#include "decoding/image_store.h"
#include "machine/startup_clock.h"
#include "pc/clock.h"
#include "pc/host.h"
#include "pc/machine_state.h"
#include "presentation/frame.h"
#include "presentation/palette_dac.h"

namespace {

// Sprites of the given size at indexes 0 to count - 1, pixels with about one in eight at 255.
void FillStore(uint16_t count, uint16_t width, uint16_t height) {
  decoding::StartDecoding();
  uint32_t offset = 0;
  for (uint16_t i = 0; i < count; ++i) {
    decoding::Store.Sprites[i] = {width, height, offset, 0, 0};
    offset += uint32_t{width} * height;
  }
  decoding::Store.SpriteCount = count;
  for (uint32_t i = 0; i < offset; ++i) {
    decoding::Store.PixelPool[i] = (i * 2654435761u >> 13) % 8 == 0 ? 255 : static_cast<uint8_t>(i);
  }
  for (int i = 0; i < 768; ++i) decoding::Store.Palette[i] = static_cast<uint8_t>(i % 64);
}

void StartPc(bool vsync) {
  pc::SetHost(nullptr);
  pc::UseRealClock();
  pc::ResetMachine();
  machine::State.VsyncEnabled = vsync;
}

void BM_DrawSprite(benchmark::State& state) {
  const auto width = static_cast<uint16_t>(state.range(0));
  const auto height = static_cast<uint16_t>(state.range(1));
  const bool transparent = state.range(2) != 0;
  FillStore(1, width, height);
  presentation::ClearFrame(255);
  for (auto _ : state) {
    presentation::DrawSprite(0, 0, 0, 0, 0, transparent);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * width * height);
}
BENCHMARK(BM_DrawSprite)
    ->ArgNames({"w", "h", "transparent"})
    ->Args({31, 32, 0})
    ->Args({31, 32, 1})
    ->Args({320, 200, 0})
    ->Args({320, 200, 1});

// One page as the viewer draws it: 10 x 6 cells of 32 x 33, sprites of 31 x 32.
void BM_PckPage(benchmark::State& state) {
  const bool transparent = state.range(0) != 0;
  FillStore(60, 31, 32);
  for (auto _ : state) {
    presentation::ClearFrame(255);
    for (int r = 0; r < 6; ++r) {
      for (int c = 0; c < 10; ++c) {
        presentation::DrawSprite(static_cast<uint16_t>(10 * r + c), 32 * c, 33 * r, 0, 0,
                                 transparent);
      }
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PckPage)->ArgName("transparent")->Arg(0)->Arg(1);

void BM_PresentFrame(benchmark::State& state) {
  StartPc(false);
  for (uint32_t i = 0; i < presentation::kFrameSize; ++i) {
    presentation::FrameBuffer[i] = static_cast<uint8_t>(i);
  }
  for (auto _ : state) {
    presentation::PresentFrame();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * presentation::kFrameSize);
}
BENCHMARK(BM_PresentFrame);

// A whole fade of 32 steps without the retrace wait; "step" is the time of one step.
void BM_FadeStep(benchmark::State& state) {
  StartPc(false);
  FillStore(0, 0, 0);
  const int which = static_cast<int>(state.range(0));
  for (auto _ : state) {
    if (which == 0) presentation::FadeInFromBlack(32);
    if (which == 1) presentation::FadeOutToWhite(32);
    if (which == 2) presentation::FadeInFromGrey(32);
  }
  state.counters["step"] = benchmark::Counter(
      32, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FadeStep)->ArgName("black_white_grey")->Arg(0)->Arg(1)->Arg(2);

// 32 steps with the retrace wait on the real clock: one retrace wait first puts the start at the
// end of a retrace, so the fade itself spans exactly 32 frames (about 14.27 ms each).
void BM_FadeWithRetrace(benchmark::State& state) {
  StartPc(true);
  FillStore(0, 0, 0);
  for (auto _ : state) {
    presentation::WaitVerticalRetrace();
    const auto start = std::chrono::steady_clock::now();
    presentation::FadeOutToBlack(32);
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["frame"] = benchmark::Counter(
      32, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FadeWithRetrace)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
