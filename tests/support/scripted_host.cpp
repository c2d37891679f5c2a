// SPDX-License-Identifier: GPL-3.0-or-later
// The scripted host and the whole-program run helper of the tests.
#include "support/scripted_host.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/viewer.h"
#include "pc/clock.h"
#include "pc/desktop.h"
#include "pc/dos_clock.h"
#include "pc/keyboard.h"
#include "pc/machine_state.h"
#include "pc/memory.h"
#include "pc/pit.h"
#include "pc/ports.h"
#include "pc/runtime.h"
#include "pc/vga.h"

namespace test_support {

namespace {

uint16_t RawWord(uint32_t linear) {
  // Read around the polled places: a read through pc::MemReadWord could wait again.
  const uint8_t* memory = pc::MemoryView();
  return static_cast<uint16_t>(memory[linear] | (memory[linear + 1] << 8));
}

// The ring is empty when its head and tail offsets are equal.
bool RingEmpty() {
  return RawWord(pc::kBdaKeyboardHead) == RawWord(pc::kBdaKeyboardTail);
}

}  // namespace

uint16_t PitCountAt(uint64_t ns) {
  // Works on a copy, since the search in AdvanceClockTo tries many future moments that the real
  // channel must not see.
  pc::PitChannel copy = pc::ThePit();
  uint64_t clocks = pc::PitClocksAt(ns);
  pc::PitAdvance(copy, clocks);
  return pc::PitCount(copy, clocks);
}

ScriptedHost::ScriptedHost(std::vector<uint16_t> script) : script_(std::move(script)) {}

void ScriptedHost::SetScript(std::vector<uint16_t> script) {
  script_ = std::move(script);
  // An index left from the old script would skip words of the new one.
  next_ = 0;
}

void ScriptedHost::ClearRecordings() {
  last_frame_ = ScreenShot{};
  frame_count_ = 0;
  frames_.clear();
  key_waits_.clear();
  modes_.clear();
  delivered_ = 0;
  retrace_waits_ = 0;
  busy_calls_ = 0;
  // Not a recording, but each run starts with a fresh PIT, so the timer byte has to be held again
  // until the first latch.
  before_first_latch_ = true;
}

void ScriptedHost::Capture(ScreenShot& shot) const {
  shot.TimeNs = pc::ClockNow();
  shot.Mode = pc::CurrentVideoMode();
  // The copy takes kVideoMemorySize bytes, which must fit the 64,000 of Video; the DAC is 256
  // entries of 3 bytes.
  const uint8_t* memory = pc::MemoryView();
  std::copy(memory + pc::kVideoMemory, memory + pc::kVideoMemory + pc::kVideoMemorySize,
            shot.Video.begin());
  const uint8_t* dac = pc::DacEntries();
  std::copy(dac, dac + 768, shot.Dac.begin());
}

void ScriptedHost::ShowFrame() {
  Capture(last_frame_);
  ++frame_count_;
  if (keep_all_) frames_.push_back(last_frame_);
}

void ScriptedHost::VideoModeChanged(uint8_t mode) {
  int requests = 0;
  pc::DosClockRequests(&requests);
  // The trace size and request count place the mode set among the port accesses and DOS clock
  // calls around it.
  modes_.push_back(ModeChange{mode, pc::ClockNow(), pc::PortTrace().size(), requests});
}

void ScriptedHost::AdvanceClockTo(uint64_t ns, bool hold_timer_byte) {
  uint64_t now = pc::ClockNow();
  // The clock never goes back: a deadline already past counts as now.
  if (ns < now) ns = now;
  if (timer_byte_ && hold_timer_byte) {
    // Every count comes round within one period of the channel (65,536 input clocks at most).
    const uint16_t wanted = static_cast<uint16_t>(*timer_byte_ * 257);
    const uint64_t clocks = pc::PitClocksAt(ns);
    for (uint64_t k = 0; k <= 65536; ++k) {
      uint64_t t = pc::PitClockTime(clocks + k);
      // Byte 0x40 wants the count 0x4040. The first clock may begin before ns, hence the test on
      // t. If no count matches, as with an odd byte in mode 3, ns stays the plain deadline.
      if (t >= ns && PitCountAt(t) == wanted) {
        ns = t;
        break;
      }
    }
  }
  pc::SleepUntil(ns);
}

bool ScriptedHost::NextKey(uint16_t* key) {
  if (next_ < script_.size()) {
    *key = script_[next_++];
    return true;
  }
  return source_ && source_(key);
}

void ScriptedHost::RunUntil(uint64_t deadline_ns, pc::WaitReason reason) {
  if (reason == pc::WaitReason::Retrace) ++retrace_waits_;
  // Once the program has latched the channel, waits other than key waits run to their exact
  // deadlines.
  if (pc::ThePit().Latched) before_first_latch_ = false;
  if (reason != pc::WaitReason::Keyboard || !RingEmpty()) {
    AdvanceClockTo(deadline_ns, before_first_latch_);
    return;
  }
  // The program waits for a key and none is there: this is a key wait of the script.
  if (keep_key_waits_) {
    // Captured before the hook, reload or key can change anything, so the shot shows what the
    // program left on screen.
    key_waits_.emplace_back();
    Capture(key_waits_.back());
  }
  if (on_key_wait_) on_key_wait_(delivered_);
  for (auto it = reload_requests_.begin(); it != reload_requests_.end(); ++it) {
    if (it->first != delivered_) continue;
    pc::RequestReload(it->second);
    // Erased because delivered_ does not change here: the next key wait has the same count and
    // would ask for the reload again. The erase invalidates the iterator, so the function returns
    // at once.
    reload_requests_.erase(it);
    AdvanceClockTo(deadline_ns);
    return;
  }
  uint16_t key = 0;
  if (!NextKey(&key)) pc::Halt(kScriptExhausted);
  // The clock moves before the key goes in, so the program wakes with the count already at the
  // chosen byte.
  AdvanceClockTo(deadline_ns);
  before_first_latch_ = false;
  pc::DeliverKeyWord(key);
  ++delivered_;
}

int RunViewerOnHost(ScriptedHost& host, const ViewerRunOptions& options) {
  host.ClearRecordings();
  // The clock is set before the reset, and the reset comes before AfterPowerOn, so that what the
  // hook sets is not wiped.
  pc::UseVirtualClock(options.StartNs);
  pc::ResetMachine();
  if (options.AfterPowerOn) options.AfterPowerOn();
  if (options.TracePorts) pc::EnablePortTrace(true);
  // The first TimerLowByte may come before any wait: start at a moment with the chosen byte.
  host.AdvanceClockTo(pc::ClockNow());

  std::error_code error;
  // Stays empty if the current directory cannot be read, and the restore at the end is then
  // skipped.
  std::filesystem::path previous = std::filesystem::current_path(error);
  if (!options.WorkingDirectory.empty()) {
    std::filesystem::current_path(options.WorkingDirectory, error);
  }

  std::vector<const char*> argv;
  argv.push_back("viewer");
  // These pointers borrow from options.Args, which stays unchanged and alive throughout the run.
  for (const std::string& arg : options.Args) argv.push_back(arg.c_str());

  pc::SetHost(&host);
  int code = app::RunViewer(static_cast<int>(argv.size()), argv.data());
  // The host belongs to the caller, so the machine must not keep a pointer to it after the run.
  pc::SetHost(nullptr);
  pc::EnablePortTrace(false);

  if (!previous.empty()) std::filesystem::current_path(previous, error);
  return code;
}

}  // namespace test_support
