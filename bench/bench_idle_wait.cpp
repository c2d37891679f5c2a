// SPDX-License-Identifier: GPL-3.0-or-later
// Measures the stand-in PC's waits on the real clock: 32 retrace waits (polling port 0x3DA as the
// presentation does) must take 32 frames of about 14.27 ms, and a key wait of 10 s must use under
// 1 % of one core. A plain program; run it alone: bench_idle_wait [key-wait seconds] [runs].
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "machine/ports_timing.h"
#include "pc/clock.h"
#include "pc/host.h"
#include "pc/keyboard.h"
#include "pc/machine_state.h"
#include "pc/ports.h"
#include "pc/vga_status.h"

namespace {

using Steady = std::chrono::steady_clock;

void WaitVerticalRetrace() {
  while (!(pc::PortIn8(0x3DA) & 8)) {
  }
  while (pc::PortIn8(0x3DA) & 8) {
  }
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
         usage.ru_stime.tv_usec / 1e6;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A host that shows nothing, sleeps on the real clock and presses Esc once `release_ns` is reached.
class IdleHost : public pc::Host {
 public:
  explicit IdleHost(uint64_t release_ns) : release_ns_(release_ns) {}
  void ShowFrame() override { frames++; }
  void RunUntil(uint64_t deadline_ns, pc::WaitReason) override {
    runs++;
    pc::SleepUntil(deadline_ns);
    if (!released_ && pc::ClockNow() >= release_ns_) {
      pc::DeliverKeyWord(0x011B);
      released_ = true;
    }
  }
  void VideoModeChanged(uint8_t) override {}
  long frames = 0, runs = 0;

 private:
  uint64_t release_ns_;
  bool released_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  double key_seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  int runs = argc > 2 ? std::atoi(argv[2]) : 7;
  if (key_seconds <= 0 || runs <= 0) {
    std::fprintf(stderr, "usage: bench_idle_wait [key-wait seconds > 0] [runs > 0]\n");
    return 2;
  }
  pc::UseRealClock();
  pc::ResetMachine();
  const double frame_ms = pc::RetraceStart(1000000) / 1e12;  // a million frames, in ns, to ms each

  std::vector<double> totals, cpu;
  for (int run = 0; run < runs; run++) {
    WaitVerticalRetrace();  // in step with the retraces
    double cpu_start = CpuSeconds();
    Steady::time_point start = Steady::now();
    for (int i = 0; i < 32; i++) WaitVerticalRetrace();
    totals.push_back(std::chrono::duration<double, std::milli>(Steady::now() - start).count());
    cpu.push_back(CpuSeconds() - cpu_start);
  }
  double median = Median(totals);
  std::printf(
      "32 retrace waits: median %.2f ms over %d runs (min %.2f, max %.2f); expected %.2f ms;"
      " per frame %.3f ms, ratio %.4f; CPU %.2f ms per 32 waits\n",
      median, runs, *std::min_element(totals.begin(), totals.end()),
      *std::max_element(totals.begin(), totals.end()), 32 * frame_ms, median / 32,
      median / (32 * frame_ms), Median(cpu) * 1000);

  IdleHost host(pc::ClockNow() + static_cast<uint64_t>(key_seconds * 1e9));
  pc::SetHost(&host);
  double cpu_start = CpuSeconds();
  Steady::time_point start = Steady::now();
  machine::KeyWord key = machine::WaitKeyWord();
  double wall = std::chrono::duration<double>(Steady::now() - start).count();
  double used = CpuSeconds() - cpu_start;
  pc::SetHost(nullptr);
  std::printf(
      "key wait: %.2f s wall, %.4f s CPU = %.3f %% of one core; %ld frames (%.1f a second),"
      " %ld host runs; key 0x%04X\n",
      wall, used, 100 * used / wall, host.frames, host.frames / wall, host.runs, key);
  return 0;
}
