// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor and keyboard of the stand-in PC in a web page, in place of the SDL window: video
// memory through the DAC into a canvas (4:3, letterboxed, pre-scaled crisp as on the desktop);
// the page's key events through the key table; the one wait, for a timer or the next page event,
// that returns to the browser in between (monitor_web.js); the page closing ends the program in
// order, as a window close does.
#include <emscripten.h>

#include <cstdio>
#include <cstring>

#include "host/key_input.h"
#include "host/monitor.h"
#include "host/monitor_common.h"
#include "host/pixel_inspector.h"
#include "host/screen_geometry.h"
#include "host/screenshot.h"
#include "host/title_text.h"
#include "host/web_keys.h"
#include "pc/clock.h"
#include "pc/desktop.h"
#include "pc/keyboard.h"
#include "pc/memory.h"
#include "pc/runtime.h"
#include "pc/vga.h"

// The page's side (monitor_web.js).
extern "C" {
void web_monitor_open(const char* title);
void web_monitor_closed();
void web_show_frame(const uint8_t* rgba);
void web_place_screen(int x, int y, int width, int height, int pre_scale);
void web_wait(double milliseconds);  // returns to the browser until the time or an event
int web_next_event(void* event);     // 1 and the event filled in, or 0 when there is none
void web_set_title(const char* text);
void web_set_inspector(const char* text);
void web_download(const char* path);
void web_toggle_fullscreen();
void web_idle();  // the program waits for a key with its screen shown: nothing to do
}

namespace host {

namespace {

constexpr uint64_t kMillisecond = 1000000;
// F302: while the program waits for a key and the page shows the screen as it is, nothing but a
// page event (which ends the wait) can change it: the monitor then sleeps this long.
constexpr uint64_t kIdleSleepMs = 500;

// The events the page queues (monitor_web.js writes them in this layout).
enum EventType : int32_t {
  kEventKey = 1,         // a keydown: Code, Key and the flags
  kEventPointer = 2,     // the pointer at (X, Y) in device pixels of the screen area, or off it
  kEventResize = 3,      // the screen area is X by Y device pixels
  kEventStop = 4,        // the page closes, or starts the viewer again on other files
  kEventScreenshot = 5,  // the page's screenshot button
  kEventExpose = 6,      // the canvas must be drawn again
};
enum EventFlags : int32_t {
  kFlagShift = 1,
  kFlagCtrl = 2,
  kFlagAlt = 4,
  kFlagAltGraph = 8,
  kFlagCapsLock = 16,
  kFlagNumLock = 32,
  kFlagRepeat = 64,
  kFlagInside = 128,  // a pointer event over the screen area
};
struct PageEvent {
  int32_t Type;
  int32_t X, Y;
  int32_t Flags;
  char Code[32];
  char Key[32];
};
static_assert(sizeof(PageEvent) == 80, "the layout monitor_web.js writes");

struct Monitor {
  bool Open;
  ShownScreen Shown;
  uint8_t Rgba[pc::kVideoMemorySize * 4];
  KeyInput Keys;
  bool HostNumLock;
  bool EventArrived;
  bool QuitRequested;
  bool Halting;
  uint64_t FramesRendered;
  int AreaWidth, AreaHeight;  // the screen area in device pixels
  ScreenRect Placed;          // where the screen was last placed in it
  int PlacedPreScale;
  bool PointerInside;
  int PointerX, PointerY;  // device pixels of the screen area
  std::string BaseTitle;   // the title line before the program says what it shows
  std::string Title;       // the title line under the canvas, as last set
  std::string Inspector;   // the pixel inspector's line under it
};

Monitor TheMonitor;

void DeliverKey(uint16_t key_word) {
  pc::DeliverKeyWord(key_word);  // a full ring drops the key, as the BIOS does
  TheMonitor.EventArrived = true;
}

// The letterbox and pre-scale of the screen area: the same arithmetic as the desktop window's.
void PlaceScreen() {
  const ScreenRect rect = LetterboxRect(TheMonitor.AreaWidth, TheMonitor.AreaHeight);
  const int factor = PreScaleFactor(rect);
  if (rect.X == TheMonitor.Placed.X && rect.Y == TheMonitor.Placed.Y &&
      rect.W == TheMonitor.Placed.W && rect.H == TheMonitor.Placed.H &&
      factor == TheMonitor.PlacedPreScale) {
    return;
  }
  TheMonitor.Placed = rect;
  TheMonitor.PlacedPreScale = factor;
  web_place_screen(rect.X, rect.Y, rect.W, rect.H, factor);
  TheMonitor.Shown.Dirty = true;  // a canvas of another size is blank
}

// F310, F708: what the program shows, in the title line under the canvas. Set only when it
// changes.
void UpdateTitle() {
  const pc::ShownState& shown = pc::Shown();
  const std::string title = shown.Reported ? ShownTitle(shown) : TheMonitor.BaseTitle;
  if (title == TheMonitor.Title) return;
  TheMonitor.Title = title;
  web_set_title(title.c_str());
}

// F303, F708: the pixel under the pointer while it is over the screen in mode 0x13, in the line
// under the title line. Set only when it changes.
void UpdateInspector() {
  std::string text;
  int x, y;
  if (TheMonitor.PointerInside && TheMonitor.Shown.HasShown && TheMonitor.Shown.Mode == 0x13 &&
      ScreenPixelAt(TheMonitor.Placed, TheMonitor.PointerX, TheMonitor.PointerY, &x, &y)) {
    text = InspectorText(x, y, TheMonitor.Shown.Pixels, TheMonitor.Shown.Dac);
  }
  if (text == TheMonitor.Inspector) return;
  TheMonitor.Inspector = text;
  web_set_inspector(text.c_str());
}

void Render(bool graphics) {
  if (graphics) {
    uint8_t colours[256][4];
    for (int i = 0; i < 256; ++i) {
      colours[i][0] = pc::Dac6To8(TheMonitor.Shown.Dac[3 * i]);
      colours[i][1] = pc::Dac6To8(TheMonitor.Shown.Dac[3 * i + 1]);
      colours[i][2] = pc::Dac6To8(TheMonitor.Shown.Dac[3 * i + 2]);
      colours[i][3] = 255;
    }
    for (uint32_t p = 0; p < pc::kVideoMemorySize; ++p) {
      std::memcpy(TheMonitor.Rgba + 4 * p, colours[TheMonitor.Shown.Pixels[p]], 4);
    }
  } else {
    // F30: text mode shows black.
    for (uint32_t p = 0; p < pc::kVideoMemorySize; ++p) {
      static constexpr uint8_t kBlack[4] = {0, 0, 0, 255};
      std::memcpy(TheMonitor.Rgba + 4 * p, kBlack, 4);
    }
  }
  web_show_frame(TheMonitor.Rgba);
  ++TheMonitor.FramesRendered;
}

// F30, F31: a frame is drawn again only when something changed.
void ShowScreen() {
  if (!TheMonitor.Open || !TakeChangedScreen(TheMonitor.Shown)) return;
  Render(TheMonitor.Shown.Mode == 0x13);
  UpdateInspector();  // the pixel under the pointer may have changed
}

// F705: the screenshot as on the desktop (the same file, viewer-NNNN.png in the current
// directory), then handed to the page as a download.
void TakeScreenshot() {
  std::string path, error;
  if (!SaveScreenNow(&path, &error)) {
    std::fprintf(stderr, "viewer: cannot save a screenshot: %s\n", error.c_str());
    return;
  }
  web_download(path.c_str());
}

void HandleKey(const PageEvent& event) {
  const WebKeyState state = {
      (event.Flags & kFlagShift) != 0,    (event.Flags & kFlagCtrl) != 0,
      (event.Flags & kFlagAlt) != 0,      (event.Flags & kFlagAltGraph) != 0,
      (event.Flags & kFlagCapsLock) != 0, (event.Flags & kFlagNumLock) != 0,
      (event.Flags & kFlagRepeat) != 0,
  };
  // F700: the BIOS NumLock flag follows the host's NumLock as the browser reports it with each
  // key; the NumLock key itself has toggled the host's state already.
  TheMonitor.HostNumLock = state.NumLock;
  SyncNumLockFromHost();
  switch (WebKeyDown(TheMonitor.Keys, event.Code, event.Key, state,
                     (pc::KeyboardFlags() & kNumLockFlag) != 0)) {
    case HostKey::Screenshot:
      TakeScreenshot();
      break;
    case HostKey::ToggleFullscreen:
      web_toggle_fullscreen();
      break;
    case HostKey::Reload:
      pc::RequestReload();  // F311: runs at the program's next key wait
      break;
    case HostKey::ToggleNumLock:
    case HostKey::None:
      break;
  }
}

void HandleEvent(const PageEvent& event) {
  TheMonitor.EventArrived = true;
  switch (event.Type) {
    case kEventKey:
      HandleKey(event);
      break;
    case kEventPointer:
      TheMonitor.PointerInside = (event.Flags & kFlagInside) != 0;
      TheMonitor.PointerX = event.X;
      TheMonitor.PointerY = event.Y;
      UpdateInspector();
      break;
    case kEventResize:
      TheMonitor.AreaWidth = event.X;
      TheMonitor.AreaHeight = event.Y;
      PlaceScreen();
      break;
    case kEventStop:
      TheMonitor.QuitRequested = true;
      break;
    case kEventScreenshot:
      TakeScreenshot();
      break;
    case kEventExpose:
      TheMonitor.Shown.Dirty = true;
      break;
    default:
      break;
  }
}

void HandlePendingEvents() {
  PageEvent event;
  while (web_next_event(&event) != 0) HandleEvent(event);
  FlushKeyInput(TheMonitor.Keys);
}

// F29: ends the program in order once, when the page closes.
void HaltIfAsked() {
  if (!TheMonitor.QuitRequested || TheMonitor.Halting || !pc::ProgramRunning()) return;
  TheMonitor.Halting = true;
  pc::Halt(0);
}

void RunMonitorUntil(uint64_t deadline_ns, pc::WaitReason reason) {
  // A key wait's deadline is only the next frame due, which may come a little late; a retrace
  // must not be slept through, so other waits end to the nanosecond.
  const bool exact = reason != pc::WaitReason::Keyboard;
  TheMonitor.EventArrived = false;
  HandlePendingEvents();
  bool idle = false;
  if (!exact && !TheMonitor.EventArrived && ScreenIsCurrent(TheMonitor.Shown)) {
    const uint64_t idle_deadline = pc::ClockNow() + kIdleSleepMs * kMillisecond;
    if (idle_deadline > deadline_ns) deadline_ns = idle_deadline;
    idle = true;
  }
  for (;;) {
    HaltIfAsked();
    if (TheMonitor.EventArrived) return;
    const uint64_t now = pc::ClockNow();
    if (now >= deadline_ns) return;
    const uint64_t remaining = deadline_ns - now;
    if (exact && remaining < kMillisecond) {
      pc::SleepUntil(deadline_ns);  // F709: the browser's timers count whole milliseconds
      return;
    }
    const uint64_t ms =
        exact ? remaining / kMillisecond : (remaining + kMillisecond - 1) / kMillisecond;
    if (idle) web_idle();
    web_wait(static_cast<double>(ms));
    HandlePendingEvents();
  }
}

class MonitorAsHost final : public pc::Host {
 public:
  void ShowFrame() override { ShowScreen(); }
  void RunUntil(uint64_t deadline_ns, pc::WaitReason reason) override {
    RunMonitorUntil(deadline_ns, reason);
  }
  // Between two reads of a long load the page cannot run (the program has the browser's thread),
  // so only an event queued before is seen.
  void Busy() override {
    HandlePendingEvents();
    HaltIfAsked();
  }
  void ShownChanged() override { UpdateTitle(); }
  void VideoModeChanged(uint8_t) override {
    TheMonitor.Shown.Dirty = true;
    if (pc::CurrentVideoMode() != 0x13) ShowScreen();  // text mode shows black at once
  }
};

MonitorAsHost TheHost;

}  // namespace

bool HostNumLock() {
  return TheMonitor.HostNumLock;
}

uint64_t FramesRendered() {
  return TheMonitor.FramesRendered;
}

pc::Host* MonitorHost() {
  return &TheHost;
}

// F705: the page works on copies of the user's files, which nothing on disk changes.
bool WatchFiles(std::string* error) {
  *error = "the page views copies of the files, which do not change";
  return false;
}

std::string MonitorTitle() {
  return TheMonitor.Title;
}

bool OpenMonitor(const std::string& title, std::string*) {
  TheMonitor = Monitor{};
  StartKeyInput(TheMonitor.Keys, DeliverKey);
  TheMonitor.Open = true;
  web_monitor_open(title.c_str());  // queues the screen area's size, which places the screen
  TheMonitor.BaseTitle = title;
  UpdateTitle();
  HandlePendingEvents();
  TheMonitor.EventArrived = false;
  Render(false);  // black until the program shows something
  return true;
}

void CloseMonitor() {
  TheMonitor.Open = false;
  web_monitor_closed();
}

}  // namespace host
