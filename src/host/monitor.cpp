// SPDX-License-Identifier: GPL-3.0-or-later
// The SDL2 monitor and keyboard of the stand-in PC: the window, its renderer and title, events
// to key words, frames, and the sleep while nothing can change.
#include "host/monitor.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "host/file_watch.h"
#include "host/key_input.h"
#include "host/monitor_common.h"
#include "host/renderer_choice.h"
#include "host/screen_geometry.h"
#include "host/screenshot.h"
#include "host/stop_requests.h"
#include "host/title_text.h"
#include "host/viewer_icon.h"
#include "host/window_title.h"
#include "host/x11_errors.h"
#include "pc/clock.h"
#include "pc/desktop.h"
#include "pc/keyboard.h"
#include "pc/memory.h"
#include "pc/process_start.h"
#include "pc/runtime.h"
#include "pc/vga.h"

namespace host {

namespace {

constexpr uint64_t kMillisecond = 1000000;
// Longest single sleep in RunUntil while the program waits for something other than a key.
constexpr uint32_t kLongestSleepMs = 50;
// While the program waits for a key and the window shows the screen as it is, nothing can change
// but a host event (which wakes the wait): the monitor then sleeps this long between frames.
constexpr uint32_t kIdleSleepMs = 500;
// Events are looked for at least this often while the program polls (20 ms: a key press is seen
// within a frame or so even while the program is busy between its waits).
constexpr uint64_t kLookInterval = 20 * kMillisecond;

struct Monitor {
  SDL_Window* Window;
  SDL_Renderer* Renderer;
  SDL_Texture* ScreenTexture;  // 320 x 200 ARGB, streaming, sampled nearest
  SDL_Texture* Scaled;         // the screen enlarged by PreScale, sampled linearly onto the window
  int PreScale;
  bool Fullscreen;
  ShownScreen Shown;
  uint32_t Colours[256];
  KeyInput Keys;
  bool EventArrived;
  bool QuitRequested;
  bool Halting;
  uint64_t LastLook;  // pc clock when SDL's events were last taken
  uint64_t FramesRendered;
  int MaxDrawable;  // the largest drawable side the renderer is given
  // The window title: what the program shows (BaseTitle until it has said), or the pixel
  // inspector's text.
  std::string BaseTitle;
  std::string ShownTitle;
  bool DropTaken;      // a file of the drop in progress was taken; later ones are not
  bool PointerInside;  // the pointer is over the window, at PointerX, PointerY (window points)
  int PointerX, PointerY;
};

Monitor TheMonitor;
Uint32 WakeEvent = 0;  // SDL's user event type that wakes the wait
Uint32 FilesChangedEvent = 0;  // SDL's user event type of the --watch thread's news
bool Watching = false;
// Wakes a sleeping RunUntil when a stop request (a signal, a console event) arrives: the handler
// posts, a thread pushes an event.
SDL_sem* SignalPosted = nullptr;
SDL_Thread* SignalWatcher = nullptr;
volatile bool WatcherEnds = false;

void OnStopRequest() {
  // sem_post, which SDL's semaphore is on POSIX systems, may be called from a signal handler.
  if (SignalPosted != nullptr) SDL_SemPost(SignalPosted);
}

int WatchSignals(void*) {
  for (;;) {
    SDL_SemWait(SignalPosted);
    if (WatcherEnds) return 0;
    SDL_Event event = {};
    event.type = WakeEvent;
    SDL_PushEvent(&event);  // wakes SDL_WaitEventTimeout in the program's thread
  }
}

// The semaphore and the event type are made once and kept for the life of the process, so that a
// signal arriving while the monitor closes never posts to a destroyed semaphore.
void StartSignalWatcher() {
  if (WakeEvent == 0) WakeEvent = SDL_RegisterEvents(1);
  if (SignalPosted == nullptr) SignalPosted = SDL_CreateSemaphore(0);
  if (SignalPosted == nullptr || WakeEvent == static_cast<Uint32>(-1)) return;
  WatcherEnds = false;
  SignalWatcher = SDL_CreateThread(WatchSignals, "signals", nullptr);
}

void StopSignalWatcher() {
  if (SignalWatcher == nullptr) return;
  WatcherEnds = true;
  SDL_SemPost(SignalPosted);
  SDL_WaitThread(SignalWatcher, nullptr);
  SignalWatcher = nullptr;
}

// F317: on the watcher's thread, at the end of a burst of changes that matter.
void OnFilesChanged() {
  SDL_Event event = {};
  event.type = FilesChangedEvent;
  SDL_PushEvent(&event);  // wakes the program's thread, which asks for the reload
}

void DeliverKey(uint16_t key_word) {
  pc::DeliverKeyWord(key_word);  // a full ring drops the key, as the BIOS does
  TheMonitor.EventArrived = true;
}

void DestroyScaled() {
  if (TheMonitor.Scaled != nullptr) SDL_DestroyTexture(TheMonitor.Scaled);
  TheMonitor.Scaled = nullptr;
  TheMonitor.PreScale = 0;
}

// The enlarged screen for a pre-scale factor; null when the renderer cannot draw into textures.
SDL_Texture* ScaledTexture(int factor) {
  if (TheMonitor.Scaled != nullptr && TheMonitor.PreScale == factor) return TheMonitor.Scaled;
  DestroyScaled();
  TheMonitor.Scaled =
      SDL_CreateTexture(TheMonitor.Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                        kScreenWidth * factor, kScreenHeight * factor);
  if (TheMonitor.Scaled != nullptr) {
    SDL_SetTextureScaleMode(TheMonitor.Scaled, SDL_ScaleModeLinear);
    TheMonitor.PreScale = factor;
  }
  return TheMonitor.Scaled;
}

// Video memory through the DAC into the streaming texture.
void UploadScreen(const uint8_t* pixels, const uint8_t* dac) {
  for (int i = 0; i < 256; ++i) {
    TheMonitor.Colours[i] = 0xFF000000u | static_cast<uint32_t>(pc::Dac6To8(dac[3 * i])) << 16 |
                            static_cast<uint32_t>(pc::Dac6To8(dac[3 * i + 1])) << 8 |
                            pc::Dac6To8(dac[3 * i + 2]);
  }
  void* target;
  int pitch;
  if (SDL_LockTexture(TheMonitor.ScreenTexture, nullptr, &target, &pitch) != 0) return;
  for (int y = 0; y < kScreenHeight; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target) + y * pitch);
    const uint8_t* source = pixels + y * kScreenWidth;
    for (int x = 0; x < kScreenWidth; ++x) row[x] = TheMonitor.Colours[source[x]];
  }
  SDL_UnlockTexture(TheMonitor.ScreenTexture);
}

// F303: true when the drawable is within the renderer's bound. A window made larger than that (by a
// window manager or a client that ignores the maximum size) is sized back and not drawn until it
// is within the bound again.
bool DrawableWithinBound(int width, int height) {
  const int bound = TheMonitor.MaxDrawable;
  if (width <= bound && height <= bound) return true;
  int window_width = 0, window_height = 0;
  SDL_GetWindowSize(TheMonitor.Window, &window_width, &window_height);
  // The drawable may have more pixels than the window has points (high-DPI displays).
  const int across = width > window_width && window_width > 0 ? width / window_width : 1;
  const int down = height > window_height && window_height > 0 ? height / window_height : 1;
  SDL_SetWindowSize(TheMonitor.Window, SDL_min(window_width, bound / across),
                    SDL_min(window_height, bound / down));
  return false;
}

// F303, F310: the window title: the pixel under the pointer while the pointer is over the screen in
// mode 0x13, otherwise what the program shows. Set only when it changes.
void UpdateTitle() {
  const pc::ShownState& shown = pc::Shown();
  std::string title = shown.Reported ? ShownTitle(shown) : TheMonitor.BaseTitle;
  if (TheMonitor.PointerInside && TheMonitor.Shown.HasShown && TheMonitor.Shown.Mode == 0x13) {
    int window_width = 0, window_height = 0, width = 0, height = 0;
    SDL_GetWindowSize(TheMonitor.Window, &window_width, &window_height);
    SDL_GetRendererOutputSize(TheMonitor.Renderer, &width, &height);
    if (window_width > 0 && window_height > 0) {
      // The pointer is in window points; the letterbox is in drawable pixels.
      const int x =
          static_cast<int>(static_cast<long long>(TheMonitor.PointerX) * width / window_width);
      const int y =
          static_cast<int>(static_cast<long long>(TheMonitor.PointerY) * height / window_height);
      int screen_x, screen_y;
      if (ScreenPixelAt(LetterboxRect(width, height), x, y, &screen_x, &screen_y)) {
        title = InspectorTitle(shown, screen_x, screen_y, TheMonitor.Shown.Pixels,
                               TheMonitor.Shown.Dac);
      }
    }
  }
  if (title == TheMonitor.ShownTitle) return;
  TheMonitor.ShownTitle = title;
  SetWindowTitle(TheMonitor.Window, title);
}

void Render(bool graphics) {
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(TheMonitor.Renderer, &width, &height);
  if (!DrawableWithinBound(width, height)) {
    TheMonitor.Shown.Dirty = true;  // drawn once the window is back within the bound
    return;
  }
  const ScreenRect rect = LetterboxRect(width, height);
  SDL_Texture* scaled = nullptr;
  if (graphics) {
    UploadScreen(TheMonitor.Shown.Pixels, TheMonitor.Shown.Dac);
    scaled = ScaledTexture(PreScaleFactor(rect));
    if (scaled != nullptr) {
      SDL_SetRenderTarget(TheMonitor.Renderer, scaled);
      SDL_RenderCopy(TheMonitor.Renderer, TheMonitor.ScreenTexture, nullptr, nullptr);
      SDL_SetRenderTarget(TheMonitor.Renderer, nullptr);
    }
  }
  SDL_SetRenderDrawColor(TheMonitor.Renderer, 0, 0, 0, 255);
  SDL_RenderClear(TheMonitor.Renderer);
  if (graphics) {
    const SDL_Rect to = {rect.X, rect.Y, rect.W, rect.H};
    // Without target textures the screen goes straight to the window, still sampled nearest.
    SDL_RenderCopy(TheMonitor.Renderer, scaled != nullptr ? scaled : TheMonitor.ScreenTexture,
                   nullptr, &to);
  }
  SDL_RenderPresent(TheMonitor.Renderer);
  ++TheMonitor.FramesRendered;
}

// F30, F31: text mode shows black; a frame is drawn again only when something changed.
void ShowScreen() {
  if (TheMonitor.Renderer == nullptr || !TakeChangedScreen(TheMonitor.Shown)) return;
  Render(TheMonitor.Shown.Mode == 0x13);
  UpdateTitle();  // the pixel under the pointer may have changed
}

void TakeScreenshot() {
  std::string path, error;
  if (!SaveScreenNow(&path, &error)) {
    const std::string name = pc::ProgramNameOf(pc::ParamStr(0).c_str(), "viewer");
    std::fprintf(stderr, "%s: cannot save a screenshot: %s\n", name.c_str(), error.c_str());
  }
}

void ToggleFullscreen() {
  if (!TheMonitor.Fullscreen) {
    // A desktop larger than the drawable bound keeps the window as it is.
    SDL_DisplayMode desktop;
    const int display = SDL_GetWindowDisplayIndex(TheMonitor.Window);
    if (display >= 0 && SDL_GetDesktopDisplayMode(display, &desktop) == 0 &&
        (desktop.w > TheMonitor.MaxDrawable || desktop.h > TheMonitor.MaxDrawable)) {
      return;
    }
  }
  TheMonitor.Fullscreen = !TheMonitor.Fullscreen;
  SDL_SetWindowFullscreen(TheMonitor.Window,
                          TheMonitor.Fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  TheMonitor.Shown.Dirty = true;
}

void HandleEvent(const SDL_Event& event) {
  if (event.type != SDL_TEXTINPUT) FlushKeyInput(TheMonitor.Keys);
  TheMonitor.EventArrived = true;
  if (Watching && event.type == FilesChangedEvent) {
    pc::RequestReload();  // F317: runs at the program's next key wait, as F5's does
    return;
  }
  switch (event.type) {
    case SDL_QUIT:
      TheMonitor.QuitRequested = true;
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          TheMonitor.QuitRequested = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          SyncNumLockFromHost();  // NumLock may have been toggled while another window had focus
          break;
        case SDL_WINDOWEVENT_LEAVE:
          TheMonitor.PointerInside = false;
          UpdateTitle();
          break;
        case SDL_WINDOWEVENT_ENTER:
        case SDL_WINDOWEVENT_FOCUS_LOST:
          break;
        default:
          TheMonitor.Shown.Dirty = true;  // shown, exposed, resized, ...: draw again
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      DestroyScaled();
      TheMonitor.Shown.Dirty = true;
      break;
    case SDL_KEYDOWN: {
      // SDL's scan codes are the key positions of the key table (USB usage numbers).
      const uint16_t held = event.key.keysym.mod;
      const KeyModifiers modifiers = {(held & KMOD_SHIFT) != 0, (held & KMOD_CTRL) != 0,
                                      (held & KMOD_ALT) != 0, (held & KMOD_CAPS) != 0,
                                      (pc::KeyboardFlags() & kNumLockFlag) != 0};
      switch (KeyDown(TheMonitor.Keys, static_cast<KeyPosition>(event.key.keysym.scancode),
                      event.key.keysym.sym, modifiers, event.key.repeat != 0)) {
        case HostKey::Screenshot:
          TakeScreenshot();
          break;
        case HostKey::ToggleFullscreen:
          ToggleFullscreen();
          break;
        case HostKey::Reload:
          pc::RequestReload();  // F311: runs at the program's next key wait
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
      TextInput(TheMonitor.Keys, event.text.text);
      break;
    case SDL_DROPFILE:
      // F313: the first file of a drop is viewed as the file parameter would be.
      if (event.drop.file != nullptr) {
        if (!TheMonitor.DropTaken) pc::RequestReload(event.drop.file);
        TheMonitor.DropTaken = true;
        SDL_free(event.drop.file);
      }
      break;
    case SDL_DROPBEGIN:
      TheMonitor.DropTaken = false;
      break;
    case SDL_DROPCOMPLETE:
      TheMonitor.DropTaken = false;
      break;
    case SDL_MOUSEMOTION:
      TheMonitor.PointerInside = true;
      TheMonitor.PointerX = event.motion.x;
      TheMonitor.PointerY = event.motion.y;
      UpdateTitle();
      break;
    default:
      break;
  }
}

// F29: ends the program in order once, on a window close or a signal.
void HaltIfAsked() {
  if (!(TheMonitor.QuitRequested || StopRequested()) || TheMonitor.Halting || !pc::ProgramRunning())
    return;
  TheMonitor.Halting = true;
  pc::Halt(0);
}

// Takes every event SDL has (SDL_PollEvent reads the window system first).
void HandlePendingEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) HandleEvent(event);
  FlushKeyInput(TheMonitor.Keys);
  TheMonitor.LastLook = pc::ClockNow();
}

void RunMonitorUntil(uint64_t deadline_ns, pc::WaitReason reason) {
  // A key wait's deadline is only the next frame due, which may come a little late; a retrace
  // must not be slept through, so other waits end to the nanosecond.
  const bool exact = reason != pc::WaitReason::Keyboard;
  TheMonitor.EventArrived = false;
  uint32_t longest_ms = kLongestSleepMs;
  if (!exact && ScreenIsCurrent(TheMonitor.Shown)) {
    // F302: waiting for a key with the screen shown, sleep until a host event, a signal or the
    // next idle frame, rather than frame after frame.
    const uint64_t idle_deadline = pc::ClockNow() + kIdleSleepMs * kMillisecond;
    if (idle_deadline > deadline_ns) deadline_ns = idle_deadline;
    longest_ms = kIdleSleepMs;
  }
  // Asking the window system costs more than the wait itself; while the program comes back at
  // once (a key wait, frame after frame), the wait below has just done it.
  if (pc::ClockNow() - TheMonitor.LastLook >= kLookInterval) HandlePendingEvents();
  for (;;) {
    HaltIfAsked();
    if (TheMonitor.EventArrived) return;
    const uint64_t now = pc::ClockNow();
    if (now >= deadline_ns) return;
    const uint64_t remaining = deadline_ns - now;
    if (exact && remaining < kMillisecond) {
      pc::SleepUntil(deadline_ns);  // SDL waits in whole milliseconds
      return;
    }
    uint64_t ms = exact ? remaining / kMillisecond : (remaining + kMillisecond - 1) / kMillisecond;
    if (ms > longest_ms) ms = longest_ms;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(ms))) {
      HandleEvent(event);
      HandlePendingEvents();
    } else {
      TheMonitor.LastLook = pc::ClockNow();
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
    if (pc::ClockNow() - TheMonitor.LastLook >= kLookInterval) HandlePendingEvents();
    HaltIfAsked();
  }
  void ShownChanged() override {
    UpdateTitle();
    if (Watching) WatchFor(SpecForShown(pc::Shown()));
  }
  void VideoModeChanged(uint8_t) override {
    TheMonitor.Shown.Dirty = true;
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
  TheMonitor = Monitor{};
  StartKeyInput(TheMonitor.Keys, DeliverKey);
}

}  // namespace

bool HostNumLock() {
  return (SDL_GetModState() & KMOD_NUM) != 0;
}

uint64_t FramesRendered() {
  return TheMonitor.FramesRendered;
}

bool WatchFiles(std::string* error) {
  if (FilesChangedEvent == 0) FilesChangedEvent = SDL_RegisterEvents(1);
  if (FilesChangedEvent == static_cast<Uint32>(-1)) {
    *error = "no SDL event for the watcher";
    return false;
  }
  if (!StartFileWatch(OnFilesChanged, error)) return false;
  Watching = true;
  if (pc::Shown().Reported) WatchFor(SpecForShown(pc::Shown()));
  return true;
}

std::string MonitorTitle() {
  return TheMonitor.ShownTitle;
}

pc::Host* MonitorHost() {
  return &TheHost;
}

bool OpenMonitor(const std::string& title, std::string* error) {
  StartMonitor();
  InstallStopHandlers(OnStopRequest);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // ours end the program in order
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");        // the program is paced by its own retrace
  IgnoreLateWakeUpErrors();
  if (!StartVideo(error)) {
    RestoreStopHandlers();
    return false;
  }
  StartSignalWatcher();
  const std::string render_driver =
      ChooseRenderDriver(SDL_GetCurrentVideoDriver(), HasGpuRenderNode(), Set("SDL_RENDER_DRIVER"));
  if (!render_driver.empty()) {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, render_driver.c_str());
    // The software renderer draws into the window's own surface, not through OpenGL again.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  SDL_Rect usable = {0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, 0, 0};
  int width, height;
  InitialWindowSize(usable.w, usable.h, &width, &height);
  TheMonitor.BaseTitle = title;
  TheMonitor.ShownTitle = title;
  TheMonitor.Window =
      SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (TheMonitor.Window == nullptr) {
    *error = NoWindowReason(SDL_GetError());
    CloseMonitor();
    return false;
  }
  SDL_SetWindowMinimumSize(TheMonitor.Window, kScreenWidth, kScreenHeight * 6 / 5);
  TheMonitor.Renderer = SDL_CreateRenderer(TheMonitor.Window, -1, SDL_RENDERER_TARGETTEXTURE);
  if (TheMonitor.Renderer == nullptr)
    TheMonitor.Renderer = SDL_CreateRenderer(TheMonitor.Window, -1, 0);
  if (TheMonitor.Renderer != nullptr) {
    TheMonitor.ScreenTexture =
        SDL_CreateTexture(TheMonitor.Renderer, SDL_PIXELFORMAT_ARGB8888,
                          SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
  }
  if (TheMonitor.ScreenTexture == nullptr) {
    *error = std::string("no renderer for the window (SDL: ") + SDL_GetError() + ")";
    CloseMonitor();
    return false;
  }
  SDL_SetTextureScaleMode(TheMonitor.ScreenTexture, SDL_ScaleModeNearest);
  SDL_RendererInfo info;
  TheMonitor.MaxDrawable =
      MaxDrawableSide(SDL_GetRendererInfo(TheMonitor.Renderer, &info) == 0
                          ? SDL_min(info.max_texture_width, info.max_texture_height)
                          : 0);
  SDL_SetWindowMaximumSize(TheMonitor.Window, TheMonitor.MaxDrawable, TheMonitor.MaxDrawable);
  static uint32_t icon[kIconSide * kIconSide];
  DrawViewerIcon(icon);
  SDL_Surface* icon_surface = SDL_CreateRGBSurfaceWithFormatFrom(
      icon, kIconSide, kIconSide, 32, kIconSide * 4, SDL_PIXELFORMAT_ARGB8888);
  if (icon_surface != nullptr) {
    SDL_SetWindowIcon(TheMonitor.Window, icon_surface);
    SDL_FreeSurface(icon_surface);
  }
  SetWindowTitle(TheMonitor.Window, title);
  SDL_StartTextInput();
  Render(false);  // black until the program shows something
  return true;
}

void CloseMonitor() {
  if (Watching) StopFileWatch();
  Watching = false;
  DestroyScaled();
  if (TheMonitor.ScreenTexture != nullptr) SDL_DestroyTexture(TheMonitor.ScreenTexture);
  if (TheMonitor.Renderer != nullptr) SDL_DestroyRenderer(TheMonitor.Renderer);
  if (TheMonitor.Window != nullptr) SDL_DestroyWindow(TheMonitor.Window);
  TheMonitor.ScreenTexture = nullptr;
  TheMonitor.Renderer = nullptr;
  TheMonitor.Window = nullptr;
  StopSignalWatcher();
  SDL_Quit();
  RestoreStopHandlers();
}

}  // namespace host
