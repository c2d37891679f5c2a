// SPDX-License-Identifier: GPL-3.0-or-later
// A scripted host for whole-program tests: the stand-in PC's monitor and keyboard replaced by a
// script of key words and a recorder of what the monitor showed, on the virtual clock.
//
// Keys: when the program waits for a key and the ring is empty, the host delivers the next key word
// of its script (pc::DeliverKeyWord), one at a time; when the script is used up it asks the key
// source, if one is set; when that has nothing either, it ends the program with
// pc::Halt(kScriptExhausted), so a test can tell a run that ran out of keys from one that quit.
// Frames: ShowFrame copies video memory and the DAC (the last one always, every one on request);
// at every key wait the screen is also captured as the state the program left before that key.
// Time: RunUntil moves the virtual clock to its deadline, and, when a timer byte is set, on to a
// moment at which PIT channel 0's count makes TimerLowByte read that byte, so a test chooses a
// fade through black or white.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pc/host.h"

namespace test_support {

constexpr int kScriptExhausted = 99;

// Key words: character code in the low byte, scan code in the high byte.
namespace keys {
constexpr uint16_t kUp = 0x4800;
constexpr uint16_t kDown = 0x5000;
constexpr uint16_t kLeft = 0x4B00;
constexpr uint16_t kRight = 0x4D00;
constexpr uint16_t kSpace = 0x3920;
constexpr uint16_t kPlus = 0x0D2B;  // main keyboard "+" (shifted "=")
constexpr uint16_t kMinus = 0x0C2D;
constexpr uint16_t kPadPlus = 0x4E2B;   // keypad "+"
constexpr uint16_t kPadMinus = 0x4A2D;  // keypad "-"
constexpr uint16_t kPad8 = 0x4838;      // keypad 8 with NumLock on: Up's scan code, character "8"
constexpr uint16_t kPad2 = 0x5032;
constexpr uint16_t kPad4 = 0x4B34;
constexpr uint16_t kPad6 = 0x4D36;
constexpr uint16_t kEsc = 0x011B;
}  // namespace keys

// What the monitor showed at one moment.
struct ScreenShot {
  uint64_t TimeNs = 0;
  uint8_t Mode = 0;
  std::array<uint8_t, 64000> Video{};
  std::array<uint8_t, 768> Dac{};
};

struct ModeChange {
  uint8_t Mode;
  uint64_t TimeNs;
  size_t PortTraceSize;  // port accesses recorded before the mode set (when tracing)
  int DosClockRequests;  // DOS set-date/set-time requests made before it
};

class ScriptedHost : public pc::Host {
 public:
  explicit ScriptedHost(std::vector<uint16_t> script = {});

  void SetScript(std::vector<uint16_t> script);
  // Asked for further keys once the script is used up: stores a key word and returns true, or
  // returns false to end the run (the soak test's random keys).
  void SetKeySource(std::function<bool(uint16_t*)> source) { source_ = std::move(source); }
  // At the key wait after `keys` keys were delivered, the desktop asks for a reload (`path` "") or
  // drops `path` on the window (pc::RequestReload) instead of a key: the reload runs at the next
  // key wait, which then takes the next key of the script. One request per key count.
  void SetReloadRequests(std::vector<std::pair<size_t, std::string>> requests) {
    reload_requests_ = std::move(requests);
  }
  // Called at each key wait with the number of keys delivered so far, before the next one is.
  void SetOnKeyWait(std::function<void(size_t)> hook) { on_key_wait_ = std::move(hook); }
  // Called whenever the program is busy between two reads of a file (Host::Busy); it may end the
  // program with pc::Halt, as the monitor does for a window close or a signal.
  void SetOnBusy(std::function<void()> hook) { on_busy_ = std::move(hook); }
  // Keep every frame shown, not only the last one.
  void KeepAllFrames(bool on) { keep_all_ = on; }
  // Keep a screen capture at every key wait (on by default; the soak test turns it off).
  void KeepKeyWaitShots(bool on) { keep_key_waits_ = on; }
  // Makes every TimerLowByte of the program read `byte`. TimerLowByte latches PIT channel 0 and
  // reads only the count's low byte, so the latch stays half read and the next TimerLowByte reads
  // its high byte (the PIT ignores a new latch until then). The host therefore wakes the program,
  // at each key and at every wait before the program's first latch, at a moment when the count
  // is byte * 257 (both bytes equal). In the PIT's power-on mode 3 the count steps by two, so only
  // even bytes occur. nullopt: time runs to the deadlines unchanged.
  void SetTimerByte(std::optional<uint8_t> byte) { timer_byte_ = byte; }
  std::optional<uint8_t> TimerByte() const { return timer_byte_; }
  // Moves the virtual clock forward to `ns`, or with a timer byte chosen, on to the first moment
  // at or after `ns` at which the PIT's count is that byte * 257.
  void AdvanceClockTo(uint64_t ns, bool hold_timer_byte = true);

  // pc::Host
  void ShowFrame() override;
  void RunUntil(uint64_t deadline_ns, pc::WaitReason reason) override;
  void VideoModeChanged(uint8_t mode) override;
  void Busy() override {
    ++busy_calls_;
    if (on_busy_) on_busy_();
  }

  // Recordings.
  bool HasFrame() const { return frame_count_ > 0; }
  const ScreenShot& LastFrame() const { return last_frame_; }
  const std::vector<ScreenShot>& Frames() const { return frames_; }
  size_t FrameCount() const { return frame_count_; }
  // The screen at key wait i (i keys delivered before it); the last entry is the state at the end
  // of the script.
  const std::vector<ScreenShot>& KeyWaitShots() const { return key_waits_; }
  const std::vector<ModeChange>& Modes() const { return modes_; }
  size_t KeysDelivered() const { return delivered_; }
  // Waits by reason, for tests of pacing.
  size_t RetraceWaits() const { return retrace_waits_; }
  size_t BusyCalls() const { return busy_calls_; }

  // Forgets every recording (not the script).
  void ClearRecordings();

 private:
  void Capture(ScreenShot& shot) const;
  bool NextKey(uint16_t* key);

  std::vector<uint16_t> script_;
  size_t next_ = 0;
  size_t delivered_ = 0;
  std::function<bool(uint16_t*)> source_;
  std::function<void(size_t)> on_key_wait_;
  std::vector<std::pair<size_t, std::string>> reload_requests_;
  std::function<void()> on_busy_;
  bool keep_all_ = false;
  bool keep_key_waits_ = true;
  std::optional<uint8_t> timer_byte_;
  bool before_first_latch_ = true;
  ScreenShot last_frame_;
  size_t frame_count_ = 0;
  std::vector<ScreenShot> frames_;
  std::vector<ScreenShot> key_waits_;
  std::vector<ModeChange> modes_;
  size_t retrace_waits_ = 0;
  size_t busy_calls_ = 0;
};

// One whole run of the viewer on a scripted host.
struct ViewerRunOptions {
  std::vector<std::string> Args;  // the parameters after the program name
  std::string WorkingDirectory;   // the current directory of the run (the palette files); "" keeps
  bool TracePorts = false;        // record every port access (pc::PortTrace) from power-on
  uint64_t StartNs = 1000000000;  // the virtual clock at power-on
  // Runs right after the power-on, before the program starts (e.g. to set CMOS registers).
  std::function<void()> AfterPowerOn;
};

// Clears the host's recordings (the script stays where it is), powers on the stand-in PC on the
// virtual clock, changes into the working directory, installs
// `host`, runs app::RunViewer with "viewer" and the parameters, and puts the current directory and
// the host back. Returns the exit code. The port trace, the DOS clock requests and the program's
// module state stay as the run left them, for the test to inspect.
int RunViewerOnHost(ScriptedHost& host, const ViewerRunOptions& options);

// PIT channel 0's count as a latch at `ns` would take it (the channel is not changed).
uint16_t PitCountAt(uint64_t ns);

}  // namespace test_support
