// SPDX-License-Identifier: GPL-3.0-or-later
// viewer-timing: the viewer on the SDL monitor with a recording host wrapped around it, for the
// measurements of bench/viewer_perf.sh. It is the viewer in all but one thing: its first
// parameter names a file to which it writes, at exit, when the first frame was shown and, for
// every key that arrived, how long the change it caused took, how much of that was waiting, and
// how much went into drawing frames.
//
//   viewer-timing LOGFILE [viewer parameters]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "app/viewer.h"
#include "host/monitor.h"
#include "pc/host.h"
#include "pc/keyboard.h"
#include "pc/machine_state.h"
#include "pc/memory.h"

namespace {

uint64_t Now() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

uint64_t WallNow() {
  timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

uint64_t CpuNow() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return (static_cast<uint64_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000u +
          static_cast<uint64_t>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec)) *
         1000u;
}

uint16_t RingTail() {
  const uint8_t* m = pc::MemoryView();
  return static_cast<uint16_t>(m[pc::kBdaKeyboardTail] | m[pc::kBdaKeyboardTail + 1] << 8);
}

// One change: from the arrival of a key until the program waits for the next key.
struct Change {
  uint64_t Start, End, Waiting, Drawing, Cpu;
  uint64_t Frames;
  bool Open;
};

struct Record {
  uint64_t MainWall;        // wall clock at the entry of main
  uint64_t MonitorWall;     // wall clock when the window was open, with its first (black) frame
  uint64_t FirstFrameWall;  // wall clock when the first frame of the program was drawn
  uint64_t FirstKeyWaitWall;
  std::vector<Change> Changes;
  uint64_t CpuAtStart;
};

Record Log;

class RecordingHost final : public pc::Host {
 public:
  explicit RecordingHost(pc::Host* inner) : inner_(inner) {}

  void ShowFrame() override {
    const uint64_t frames = host::FramesRendered();
    const uint64_t t0 = Now();
    inner_->ShowFrame();
    const uint64_t t1 = Now();
    if (host::FramesRendered() != frames) {
      if (Log.FirstFrameWall == 0) Log.FirstFrameWall = WallNow();
      if (!Log.Changes.empty() && Log.Changes.back().Open) {
        Log.Changes.back().Drawing += t1 - t0;
        ++Log.Changes.back().Frames;
      }
    }
  }

  void RunUntil(uint64_t deadline_ns, pc::WaitReason reason) override {
    if (reason == pc::WaitReason::Keyboard) {
      if (Log.FirstKeyWaitWall == 0) Log.FirstKeyWaitWall = WallNow();
      if (!Log.Changes.empty() && Log.Changes.back().Open) {
        Change& c = Log.Changes.back();
        c.End = Now();
        c.Cpu = CpuNow() - c.Cpu;
        c.Open = false;
      }
    }
    const uint16_t tail = RingTail();
    const uint64_t t0 = Now();
    inner_->RunUntil(deadline_ns, reason);
    const uint64_t t1 = Now();
    if (!Log.Changes.empty() && Log.Changes.back().Open) Log.Changes.back().Waiting += t1 - t0;
    if (RingTail() != tail) Log.Changes.push_back({t1, 0, 0, 0, CpuNow(), 0, true});
  }

  void VideoModeChanged(uint8_t mode) override { inner_->VideoModeChanged(mode); }

 private:
  pc::Host* inner_;
};

void WriteLog(const char* path) {
  FILE* f = std::fopen(path, "w");
  if (f == nullptr) return;
  std::fprintf(f, "main_wall_ns %llu\n", static_cast<unsigned long long>(Log.MainWall));
  std::fprintf(f, "monitor_open_wall_ns %llu\n", static_cast<unsigned long long>(Log.MonitorWall));
  std::fprintf(f, "first_frame_wall_ns %llu\n",
               static_cast<unsigned long long>(Log.FirstFrameWall));
  std::fprintf(f, "first_key_wait_wall_ns %llu\n",
               static_cast<unsigned long long>(Log.FirstKeyWaitWall));
  for (const Change& c : Log.Changes) {
    if (c.Open) continue;
    std::fprintf(
        f, "change total_us %llu waiting_us %llu drawing_us %llu frames %llu cpu_us %llu\n",
        static_cast<unsigned long long>((c.End - c.Start) / 1000),
        static_cast<unsigned long long>(c.Waiting / 1000),
        static_cast<unsigned long long>(c.Drawing / 1000),
        static_cast<unsigned long long>(c.Frames), static_cast<unsigned long long>(c.Cpu / 1000));
  }
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  Log.MainWall = WallNow();
  if (argc < 2) {
    std::fprintf(stderr, "usage: viewer-timing LOGFILE [viewer parameters]\n");
    return 2;
  }
  const char* log_path = argv[1];
  std::vector<const char*> viewer_argv = {argv[0]};
  for (int i = 2; i < argc; ++i) viewer_argv.push_back(argv[i]);

  std::string error;
  if (!host::OpenMonitor("viewer \u2014 timing", &error)) {
    std::fprintf(stderr, "viewer-timing: cannot open a window: %s\n", error.c_str());
    return 1;
  }
  Log.MonitorWall = WallNow();
  pc::ResetMachine();
  if (host::HostNumLock()) pc::SetKeyboardFlags(pc::KeyboardFlags() | 0x20);
  RecordingHost recording(host::MonitorHost());
  pc::SetHost(&recording);
  const int code = app::RunViewer(static_cast<int>(viewer_argv.size()), viewer_argv.data());
  pc::SetHost(nullptr);
  host::CloseMonitor();
  WriteLog(log_path);
  return code;
}
