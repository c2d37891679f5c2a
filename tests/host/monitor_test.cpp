// SPDX-License-Identifier: GPL-3.0-or-later
// The SDL monitor on SDL's window-less "dummy" video driver: host events become key words in the
// BIOS ring, hotkeys stay out of it, frames are drawn only when the screen changed, and a window
// close or a signal ends a running program in order with exit code 0.
#include "host/monitor.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/desktop.h"
#include "pc/keyboard.h"
#include "pc/machine_state.h"
#include "pc/memory.h"
#include "pc/ports.h"
#include "pc/runtime.h"
#include "support/temp_dir.h"

namespace {

constexpr uint64_t kMs = 1000000;

class MonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    pc::UseRealClock();
    pc::ResetMachine();
    std::string error;
    ASSERT_TRUE(host::OpenMonitor("viewer test", &error)) << error;
    pc::SetHost(host::MonitorHost());
  }
  void TearDown() override {
    pc::SetHost(nullptr);
    host::CloseMonitor();
  }
};

void PushKey(SDL_Scancode key, SDL_Keycode keycode, uint16_t modifiers = 0) {
  SDL_Event event = {};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.scancode = key;
  event.key.keysym.sym = keycode;
  event.key.keysym.mod = modifiers;
  SDL_PushEvent(&event);
}

void PushText(const char* text) {
  SDL_Event event = {};
  event.type = SDL_TEXTINPUT;
  SDL_strlcpy(event.text.text, text, sizeof event.text.text);
  SDL_PushEvent(&event);
}

std::vector<uint16_t> RingContents() {
  const uint8_t* memory = pc::MemoryView();
  std::vector<uint16_t> words;
  uint16_t head =
      static_cast<uint16_t>(memory[pc::kBdaKeyboardHead] | memory[pc::kBdaKeyboardHead + 1] << 8);
  const uint16_t tail =
      static_cast<uint16_t>(memory[pc::kBdaKeyboardTail] | memory[pc::kBdaKeyboardTail + 1] << 8);
  while (head != tail && words.size() < 16) {
    words.push_back(static_cast<uint16_t>(memory[0x400 + head] | memory[0x401 + head] << 8));
    head = static_cast<uint16_t>(head + 2 > 0x3C ? 0x1E : head + 2);
  }
  return words;
}

void RunHost(uint64_t ms) {
  const uint64_t deadline = pc::ClockNow() + ms * kMs;
  while (pc::ClockNow() < deadline) host::MonitorHost()->RunUntil(deadline, pc::WaitReason::Ticks);
}

TEST_F(MonitorTest, HostKeysBecomeKeyWordsAndHotkeysStayOut) {
  test_support::TempDir dir;
  char former[4096];
  ASSERT_NE(getcwd(former, sizeof former), nullptr);
  ASSERT_EQ(chdir(dir.Path().c_str()), 0);  // screenshots go to the current directory
  pc::BiosSetVideoMode(0x13);
  pc::SetKeyboardFlags(0);

  PushKey(SDL_SCANCODE_RIGHTBRACKET, '+');  // the "+" key of a German layout
  PushText("+");
  PushKey(SDL_SCANCODE_DOWN, SDLK_DOWN);
  PushKey(SDL_SCANCODE_F12, SDLK_F12);
  PushKey(SDL_SCANCODE_KP_8, SDLK_KP_8);
  PushKey(SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR);  // the BIOS flag follows the key
  PushKey(SDL_SCANCODE_KP_8, SDLK_KP_8);
  PushKey(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);  // fullscreen, no key word
  PushKey(SDL_SCANCODE_SPACE, ' ');                      // no text follows: the key code's
  RunHost(30);

  EXPECT_EQ(RingContents(), (std::vector<uint16_t>{0x1B2B, 0x50E0, 0x4800, 0x4838, 0x3920}));
  EXPECT_EQ(pc::KeyboardFlags() & 0x20, 0x20);
  EXPECT_FALSE(dir.Read("viewer-0001.png").empty());
  EXPECT_TRUE(dir.Read("viewer-0002.png").empty());
  ASSERT_EQ(chdir(former), 0);
}

TEST_F(MonitorTest, NumLockFlagFollowsTheHostWhenTheWindowGetsTheFocus) {
  for (const bool on : {true, false}) {
    pc::SetKeyboardFlags(on ? 0x00 : 0x20);
    SDL_SetModState(on ? KMOD_NUM : KMOD_NONE);  // toggled while another window had the focus
    SDL_Event focus = {};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    SDL_PushEvent(&focus);
    PushKey(SDL_SCANCODE_KP_4, SDLK_KP_4);
    RunHost(20);
    EXPECT_EQ(pc::KeyboardFlags() & 0x20, on ? 0x20 : 0x00);
    EXPECT_EQ(RingContents().back(), on ? 0x4B34 : 0x4B00);
  }
}

TEST_F(MonitorTest, FullRingDropsKeysAsTheBiosDoes) {
  for (int i = 0; i < 20; ++i) PushKey(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
  RunHost(20);
  EXPECT_EQ(RingContents(), std::vector<uint16_t>(15, 0x011B));  // one slot always stays free
}

TEST_F(MonitorTest, DrawsAFrameOnlyWhenTheScreenChanged) {
  pc::BiosSetVideoMode(0x13);
  host::MonitorHost()->ShowFrame();
  const uint64_t shown = host::FramesRendered();
  host::MonitorHost()->ShowFrame();
  EXPECT_EQ(host::FramesRendered(), shown);  // nothing new

  pc::MemWriteByte(pc::kVideoMemory + 63999, 7);
  host::MonitorHost()->ShowFrame();
  EXPECT_EQ(host::FramesRendered(), shown + 1);

  pc::PortOut8(0x3C8, 200);  // the DAC takes an entry with its third value
  pc::PortOut8(0x3C9, 1);
  pc::PortOut8(0x3C9, 2);
  pc::PortOut8(0x3C9, 3);
  host::MonitorHost()->ShowFrame();
  EXPECT_EQ(host::FramesRendered(), shown + 2);
  host::MonitorHost()->ShowFrame();
  EXPECT_EQ(host::FramesRendered(), shown + 2);

  pc::BiosSetVideoMode(0x03);  // text mode is shown black at once
  EXPECT_EQ(host::FramesRendered(), shown + 3);
  pc::MemWriteByte(pc::kVideoMemory, 9);
  host::MonitorHost()->ShowFrame();
  EXPECT_EQ(host::FramesRendered(), shown + 3);
}

void PushDrop(Uint32 type, const char* file = nullptr) {
  SDL_Event event = {};
  event.type = type;
  event.drop.file = file != nullptr ? SDL_strdup(file) : nullptr;
  SDL_PushEvent(&event);
}

std::vector<std::string> reloads;
void RecordReload(const std::string& path) {
  reloads.push_back(path);
}

// F310, F311, F313: F5 and a drop ask the program for a reload (no key word reaches it), the
// first file of a drop is the one viewed, and what the program says it shows is the title.
TEST_F(MonitorTest, ReloadsAndDropsGoToTheProgramAndWhatItShowsToTheTitle) {
  reloads.clear();
  pc::SetReloadAction(RecordReload);
  PushKey(SDL_SCANCODE_F5, SDLK_F5);
  RunHost(20);
  EXPECT_TRUE(RingContents().empty());
  EXPECT_TRUE(pc::RunPendingReload());
  EXPECT_FALSE(pc::RunPendingReload());  // one request, one reload

  PushDrop(SDL_DROPBEGIN);
  PushDrop(SDL_DROPFILE, "/g/GFX/ROBOT.OBR");
  PushDrop(SDL_DROPFILE, "/g/GFX/SUNSET.SCR");
  PushDrop(SDL_DROPCOMPLETE);
  PushKey(SDL_SCANCODE_F5, SDLK_F5);  // a reload of what is shown keeps the dropped path
  RunHost(20);
  EXPECT_TRUE(pc::RunPendingReload());
  PushDrop(SDL_DROPFILE, "/g/OTHER");  // a drop without its begin event, as some systems send
  RunHost(20);
  EXPECT_TRUE(pc::RunPendingReload());
  EXPECT_EQ(reloads, (std::vector<std::string>{"", "/g/GFX/ROBOT.OBR", "/g/OTHER"}));

  EXPECT_EQ(host::MonitorTitle(), "viewer test");  // nothing said yet: the title it opened with
  pc::ShownState shown;
  shown.Directory = "/g/GFX";
  shown.Name = "ROBOTS.PCK";
  shown.Page = 1;
  shown.PageCount = 2;
  shown.Palette = pc::ShownPalette::File2;
  pc::SetShown(shown);
  EXPECT_EQ(host::MonitorTitle(), "viewer \u2014 /g/GFX/ROBOTS.PCK, page 1 of 2, paleta2.pal");
}

// A program that waits for keys forever, as the viewer's key loop does, with an exit action.
std::vector<std::string> trace;
pc::Action former_exit = nullptr;
void ExitAction() {
  pc::ExitProc() = former_exit;
  trace.push_back("exit action");
}
void StartModule() {
  former_exit = pc::ExitProc();
  pc::ExitProc() = ExitAction;
}
void WaitForever() {
  for (int turn = 0; turn < 200; ++turn) {  // 2 s at most: a host that never ends it fails
    pc::WaitForChange(pc::ClockNow() + 10 * kMs, pc::WaitReason::Keyboard);
  }
  trace.push_back("not ended");
  pc::Halt(99);
}
const pc::ModuleActions kModule[] = {{"waiting", StartModule, nullptr}};

struct EndCase {
  const char* name;
  void (*end)();
};

// Test names and failure messages show the case by its name, not as raw bytes.
void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.name;
}

class MonitorEndTest : public MonitorTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(MonitorEndTest, EndsTheProgramInOrderWithCodeZero) {
  trace.clear();
  GetParam().end();
  const char* argv[] = {"viewer"};
  const int code = pc::RunProgram(1, argv, kModule, 1, WaitForever);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(trace, std::vector<std::string>{"exit action"});
}

INSTANTIATE_TEST_SUITE_P(Ends, MonitorEndTest,
                         ::testing::Values(EndCase{"Quit",
                                                   [] {
                                                     SDL_Event e = {};
                                                     e.type = SDL_QUIT;
                                                     SDL_PushEvent(&e);
                                                   }},
                                           EndCase{"WindowClose",
                                                   [] {
                                                     SDL_Event e = {};
                                                     e.type = SDL_WINDOWEVENT;
                                                     e.window.event = SDL_WINDOWEVENT_CLOSE;
                                                     SDL_PushEvent(&e);
                                                   }}
#ifndef _WIN32  // SIGTERM and SIGINT are Linux's; Windows has console events, not tested here
                                           ,
                                           EndCase{"Terminate", [] { std::raise(SIGTERM); }},
                                           EndCase{"Interrupt", [] { std::raise(SIGINT); }}
#endif
                                           ),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
