// SPDX-License-Identifier: GPL-3.0-or-later
// The SDL2 monitor and keyboard of the stand-in PC.
#include "host/monitor.h"

#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/key_input.h"
#include "host/screen_geometry.h"
#include "host/screenshot.h"
#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/memory.h"
#include "pc/runtime.h"
#include "pc/vga.h"

namespace host {

namespace {

constexpr uint8_t kNumLockFlag = 0x20;  // bit 5 of the BIOS keyboard flags at 0x417
constexpr uint64_t kMillisecond = 1000000;
// Longest single sleep in RunUntil, so that a signal (which does not wake SDL's wait) is seen soon.
constexpr uint32_t kLongestSleepMs = 50;
// Events are looked for at least this often while the program polls (20 ms: a key press is seen
// within a frame or so even while the program is busy between its waits).
constexpr uint64_t kLookInterval = 20 * kMillisecond;

struct Monitor {
  SDL_Window* Window;
  SDL_Renderer* Renderer;
  SDL_Texture* Screen;  // 320 x 200 ARGB, streaming, sampled nearest
  SDL_Texture* Scaled;  // the screen enlarged by PreScale, sampled linearly onto the window
  int PreScale;
  bool Fullscreen;
  bool Dirty;  // the window needs drawing whatever the screen holds
  bool HasShown;
  uint8_t ShownMode;
  uint8_t ShownPixels[64000];
  uint8_t ShownDac[768];
  uint32_t Colours[256];
  KeyInput Keys;
  bool EventArrived;
  bool QuitRequested;
  bool Halting;
  uint64_t LastLook;  // pc clock when SDL's events were last taken
  uint64_t FramesRendered;
};

Monitor Screen;
volatile std::sig_atomic_t SignalArrived = 0;
struct sigaction FormerInterrupt, FormerTerminate;

void OnSignal(int) {
  SignalArrived = 1;
}

void InstallSignalHandlers() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &FormerInterrupt);
  sigaction(SIGTERM, &action, &FormerTerminate);
}

void RestoreSignalHandlers() {
  sigaction(SIGINT, &FormerInterrupt, nullptr);
  sigaction(SIGTERM, &FormerTerminate, nullptr);
}

void DeliverKey(uint16_t key_word) {
  pc::DeliverKeyWord(key_word);  // a full ring drops the key, as the BIOS does
  Screen.EventArrived = true;
}

void SyncNumLockFromHost() {
  const uint8_t flags = pc::KeyboardFlags();
  const uint8_t wanted = HostNumLock() ? (flags | kNumLockFlag) : (flags & ~kNumLockFlag);
  if (wanted != flags) pc::SetKeyboardFlags(wanted);
}

void DestroyScaled() {
  if (Screen.Scaled != nullptr) SDL_DestroyTexture(Screen.Scaled);
  Screen.Scaled = nullptr;
  Screen.PreScale = 0;
}

// The enlarged screen for a pre-scale factor; null when the renderer cannot draw into textures.
SDL_Texture* ScaledTexture(int factor) {
  if (Screen.Scaled != nullptr && Screen.PreScale == factor) return Screen.Scaled;
  DestroyScaled();
  Screen.Scaled =
      SDL_CreateTexture(Screen.Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                        kScreenWidth * factor, kScreenHeight * factor);
  if (Screen.Scaled != nullptr) {
    SDL_SetTextureScaleMode(Screen.Scaled, SDL_ScaleModeLinear);
    Screen.PreScale = factor;
  }
  return Screen.Scaled;
}

// Video memory through the DAC into the streaming texture.
void UploadScreen(const uint8_t* pixels, const uint8_t* dac) {
  for (int i = 0; i < 256; ++i) {
    Screen.Colours[i] = 0xFF000000u | static_cast<uint32_t>(pc::Dac6To8(dac[3 * i])) << 16 |
                        static_cast<uint32_t>(pc::Dac6To8(dac[3 * i + 1])) << 8 |
                        pc::Dac6To8(dac[3 * i + 2]);
  }
  void* target;
  int pitch;
  if (SDL_LockTexture(Screen.Screen, nullptr, &target, &pitch) != 0) return;
  for (int y = 0; y < kScreenHeight; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target) + y * pitch);
    const uint8_t* source = pixels + y * kScreenWidth;
    for (int x = 0; x < kScreenWidth; ++x) row[x] = Screen.Colours[source[x]];
  }
  SDL_UnlockTexture(Screen.Screen);
}

void Render(bool graphics) {
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(Screen.Renderer, &width, &height);
  const ScreenRect rect = LetterboxRect(width, height);
  SDL_Texture* scaled = nullptr;
  if (graphics) {
    UploadScreen(Screen.ShownPixels, Screen.ShownDac);
    scaled = ScaledTexture(PreScaleFactor(rect));
    if (scaled != nullptr) {
      SDL_SetRenderTarget(Screen.Renderer, scaled);
      SDL_RenderCopy(Screen.Renderer, Screen.Screen, nullptr, nullptr);
      SDL_SetRenderTarget(Screen.Renderer, nullptr);
    }
  }
  SDL_SetRenderDrawColor(Screen.Renderer, 0, 0, 0, 255);
  SDL_RenderClear(Screen.Renderer);
  if (graphics) {
    const SDL_Rect to = {rect.X, rect.Y, rect.W, rect.H};
    // Without target textures the screen goes straight to the window, still sampled nearest.
    SDL_RenderCopy(Screen.Renderer, scaled != nullptr ? scaled : Screen.Screen, nullptr, &to);
  }
  SDL_RenderPresent(Screen.Renderer);
  ++Screen.FramesRendered;
}

void ShowScreen() {
  if (Screen.Renderer == nullptr) return;
  const uint8_t mode = pc::CurrentVideoMode();
  const bool graphics = mode == 0x13;
  const uint8_t* pixels = pc::MemoryView() + pc::kVideoMemory;
  const uint8_t* dac = pc::DacEntries();
  if (Screen.HasShown && !Screen.Dirty && mode == Screen.ShownMode &&
      (!graphics || (std::memcmp(pixels, Screen.ShownPixels, sizeof Screen.ShownPixels) == 0 &&
                     std::memcmp(dac, Screen.ShownDac, sizeof Screen.ShownDac) == 0))) {
    return;  // nothing new to show
  }
  if (graphics) {
    std::memcpy(Screen.ShownPixels, pixels, sizeof Screen.ShownPixels);
    std::memcpy(Screen.ShownDac, dac, sizeof Screen.ShownDac);
  }
  Screen.ShownMode = mode;
  Screen.HasShown = true;
  Screen.Dirty = false;
  Render(graphics);
}

void TakeScreenshot() {
  static uint8_t pixels[64000];
  static uint8_t palette[768];
  CaptureScreen(pixels, palette);
  std::string path, error;
  if (!SaveScreenshot("", pixels, palette, &path, &error)) {
    std::fprintf(stderr, "viewer: cannot save a screenshot: %s\n", error.c_str());
  }
}

void ToggleFullscreen() {
  Screen.Fullscreen = !Screen.Fullscreen;
  SDL_SetWindowFullscreen(Screen.Window, Screen.Fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  Screen.Dirty = true;
}

void HandleEvent(const SDL_Event& event) {
  if (event.type != SDL_TEXTINPUT) FlushKeyInput(Screen.Keys);
  Screen.EventArrived = true;
  switch (event.type) {
    case SDL_QUIT:
      Screen.QuitRequested = true;
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          Screen.QuitRequested = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          SyncNumLockFromHost();  // NumLock may have been toggled while another window had focus
          break;
        default:
          Screen.Dirty = true;  // shown, exposed, resized, ...: draw again
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      DestroyScaled();
      Screen.Dirty = true;
      break;
    case SDL_KEYDOWN: {
      const bool numlock = (pc::KeyboardFlags() & kNumLockFlag) != 0;
      switch (KeyDown(Screen.Keys, event.key.keysym.scancode, event.key.keysym.sym,
                      event.key.keysym.mod, numlock, event.key.repeat != 0)) {
        case HostKey::Screenshot:
          TakeScreenshot();
          break;
        case HostKey::ToggleFullscreen:
          ToggleFullscreen();
          break;
        case HostKey::ToggleNumLock:
          pc::SetKeyboardFlags(pc::KeyboardFlags() ^ kNumLockFlag);
          break;
        case HostKey::None:
          break;
      }
      break;
    }
    case SDL_TEXTINPUT:
      TextInput(Screen.Keys, event.text.text);
      break;
    default:
      break;
  }
}

// Ends the program in order once, on a window close or a signal.
void HaltIfAsked() {
  if (!(Screen.QuitRequested || SignalArrived) || Screen.Halting || !pc::ProgramRunning()) return;
  Screen.Halting = true;
  pc::Halt(0);
}

// Takes every event SDL has (SDL_PollEvent reads the window system first).
void HandlePendingEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) HandleEvent(event);
  FlushKeyInput(Screen.Keys);
  Screen.LastLook = pc::ClockNow();
}

void RunMonitorUntil(uint64_t deadline_ns, pc::WaitReason reason) {
  // A key wait's deadline is only the next frame due, which may come a little late; a retrace
  // must not be slept through, so other waits end to the nanosecond.
  const bool exact = reason != pc::WaitReason::Keyboard;
  Screen.EventArrived = false;
  // Asking the window system costs more than the wait itself; while the program comes back at
  // once (a key wait, frame after frame), the wait below has just done it.
  if (pc::ClockNow() - Screen.LastLook >= kLookInterval) HandlePendingEvents();
  for (;;) {
    HaltIfAsked();
    if (Screen.EventArrived) return;
    const uint64_t now = pc::ClockNow();
    if (now >= deadline_ns) return;
    const uint64_t remaining = deadline_ns - now;
    if (exact && remaining < kMillisecond) {
      pc::SleepUntil(deadline_ns);  // SDL waits in whole milliseconds
      return;
    }
    uint64_t ms = exact ? remaining / kMillisecond : (remaining + kMillisecond - 1) / kMillisecond;
    if (ms > kLongestSleepMs) ms = kLongestSleepMs;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(ms))) {
      HandleEvent(event);
      HandlePendingEvents();
    } else {
      Screen.LastLook = pc::ClockNow();
    }
  }
}

class MonitorAsHost final : public pc::Host {
 public:
  void ShowFrame() override { ShowScreen(); }
  void RunUntil(uint64_t deadline_ns, pc::WaitReason reason) override {
    RunMonitorUntil(deadline_ns, reason);
  }
  // Between two reads of a long load: events are taken at the same pace as in the waits, and a
  // window close or a signal ends the program at once.
  void Busy() override {
    if (pc::ClockNow() - Screen.LastLook >= kLookInterval) HandlePendingEvents();
    HaltIfAsked();
  }
  void VideoModeChanged(uint8_t) override {
    Screen.Dirty = true;
    if (pc::CurrentVideoMode() != 0x13) ShowScreen();  // text mode shows black at once
  }
};

MonitorAsHost TheHost;

bool Set(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != 0;
}

std::string NoWindowReason(const std::string& sdl_error) {
  std::string reason;
  if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
    reason = "no display (DISPLAY is not set)";
  } else if (Set("DISPLAY")) {
    reason = std::string("display ") + std::getenv("DISPLAY") + " cannot be used";
  } else {
    reason = std::string("Wayland display ") + std::getenv("WAYLAND_DISPLAY") + " cannot be used";
  }
  return sdl_error.empty() ? reason : reason + " (SDL: " + sdl_error + ")";
}

// Starts SDL's video on a driver that shows a window to somebody: SDL's own choice when its
// SDL_VIDEODRIVER variable names one, else the first of its drivers that works, leaving out the
// window-less ones (which would run the viewer invisibly) and the display systems whose variable
// is not set (which could only fail, some of them noisily).
bool StartVideo(std::string* error) {
  if (Set("SDL_VIDEODRIVER")) {
    if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
    *error = NoWindowReason(SDL_GetError());
    return false;
  }
  std::string first_error;  // what the first driver tried said
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const std::string driver = SDL_GetVideoDriver(i);
    if (driver == "offscreen" || driver == "dummy" || driver == "evdev") continue;
    if (driver == "x11" && !Set("DISPLAY")) continue;
    if (driver == "wayland" && !Set("WAYLAND_DISPLAY")) continue;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
    if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
    if (first_error.empty()) first_error = SDL_GetError();  // the first, most likely driver
  }
  *error = NoWindowReason(first_error);
  return false;
}

void StartMonitor() {
  std::memset(&Screen, 0, sizeof Screen);
  StartKeyInput(Screen.Keys, DeliverKey);
  StartScreenshots();
}

}  // namespace

bool HostNumLock() {
  return (SDL_GetModState() & KMOD_NUM) != 0;
}

uint64_t FramesRendered() {
  return Screen.FramesRendered;
}

pc::Host* MonitorHost() {
  return &TheHost;
}

bool OpenMonitor(const std::string& title, std::string* error) {
  StartMonitor();
  SignalArrived = 0;
  InstallSignalHandlers();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // ours end the program in order
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");        // the program is paced by its own retrace
  if (!StartVideo(error)) {
    RestoreSignalHandlers();
    return false;
  }
  SDL_Rect usable = {0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, 0, 0};
  int width, height;
  InitialWindowSize(usable.w, usable.h, &width, &height);
  Screen.Window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   width, height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (Screen.Window == nullptr) {
    *error = NoWindowReason(SDL_GetError());
    CloseMonitor();
    return false;
  }
  SDL_SetWindowMinimumSize(Screen.Window, kScreenWidth, kScreenHeight * 6 / 5);
  Screen.Renderer = SDL_CreateRenderer(Screen.Window, -1, SDL_RENDERER_TARGETTEXTURE);
  if (Screen.Renderer == nullptr) Screen.Renderer = SDL_CreateRenderer(Screen.Window, -1, 0);
  if (Screen.Renderer != nullptr) {
    Screen.Screen = SDL_CreateTexture(Screen.Renderer, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
  }
  if (Screen.Screen == nullptr) {
    *error = std::string("no renderer for the window (SDL: ") + SDL_GetError() + ")";
    CloseMonitor();
    return false;
  }
  SDL_SetTextureScaleMode(Screen.Screen, SDL_ScaleModeNearest);
  SDL_StartTextInput();
  Render(false);  // black until the program shows something
  return true;
}

void CloseMonitor() {
  DestroyScaled();
  if (Screen.Screen != nullptr) SDL_DestroyTexture(Screen.Screen);
  if (Screen.Renderer != nullptr) SDL_DestroyRenderer(Screen.Renderer);
  if (Screen.Window != nullptr) SDL_DestroyWindow(Screen.Window);
  Screen.Screen = nullptr;
  Screen.Renderer = nullptr;
  Screen.Window = nullptr;
  SDL_Quit();
  RestoreSignalHandlers();
}

}  // namespace host
