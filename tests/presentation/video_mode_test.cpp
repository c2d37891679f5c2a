// SPDX-License-Identifier: GPL-3.0-or-later
// The video mode lifecycle inside a whole program run: mode 13h and the start state before main,
// then text mode first among the exit actions, before the one installed earlier, on every kind of
// program end; FinalizeVideo before the earlier modules' ends.
#include "presentation/video_mode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "decoding/image_store.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/host.h"
#include "pc/runtime.h"
#include "pc/vga.h"
#include "presentation/frame.h"
#include "presentation_test_support.h"

namespace {

std::vector<std::string> events;

std::string Hex(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", v);
  return text;
}

// Records the mode sets the BIOS reports; lets the virtual clock run.
class RecordingHost : public pc::Host {
 public:
  void ShowFrame() override {}
  void RunUntil(uint64_t deadline_ns, pc::WaitReason) override { pc::SleepUntil(deadline_ns); }
  void VideoModeChanged(uint8_t mode) override { events.push_back("mode " + Hex(mode)); }
};

// A module started before the presentation, with an exit action of its own.
pc::Action earlier_saved = nullptr;
void EarlierExit() {
  pc::ExitProc() = earlier_saved;
  events.push_back("earlier exit in mode " + Hex(pc::CurrentVideoMode()));
}
void EarlierStart() {
  earlier_saved = pc::ExitProc();
  pc::ExitProc() = EarlierExit;
}
// Main set a BaseDirectory of 100 characters; by the earlier module's end the presentation's end
// has released it (what can be seen of that: it is empty).
void EarlierEnd() {
  events.push_back(decoding::State.BaseDirectory.empty() ? "earlier end, BaseDirectory released"
                                                         : "earlier end, BaseDirectory kept");
}

int ending = 0;  // 0 return, 1 Halt, 2 run-time error

void Main() {
  const bool palette_is_dac =
      std::memcmp(decoding::Store.Palette, pc::DacEntries(), sizeof decoding::Store.Palette) == 0;
  bool frame_zero = true;
  for (uint8_t b : presentation::FrameBuffer) frame_zero = frame_zero && b == 0;
  events.push_back("main in mode " + Hex(pc::CurrentVideoMode()) +
                   (palette_is_dac ? ", Palette from DAC" : ", Palette differs") +
                   (decoding::Store.SpriteCount == 0 ? ", no sprites" : ", sprites") +
                   (decoding::Store.OpenFileName.empty() ? ", no file" : ", file") +
                   (decoding::State.BaseDirectory.empty() ? ", no directory" : ", directory") +
                   (frame_zero ? ", frame zero" : ", frame dirty"));
  decoding::SetBaseDirectory(std::string(100, 'd'));
  if (ending == 1) pc::Halt(3);
  if (ending == 2) pc::RunError(204);
}

TEST(VideoMode, TextModeFirstAtEveryProgramEnd) {
  RecordingHost host;
  const pc::ModuleActions modules[] = {
      {"earlier", EarlierStart, EarlierEnd},
      {"presentation", presentation::InitVideo, presentation::FinalizeVideo},
  };
  const int want_code[] = {0, 3, 204};
  for (ending = 0; ending < 3; ++ending) {
    SCOPED_TRACE(ending);
    presentation_test::StartPc();
    pc::SetHost(&host);
    pc::BiosSetVideoMode(0x13);  // started from a graphics mode
    decoding::Store.SpriteCount = 5;
    decoding::Store.OpenFileName = "OLD.PCK";
    decoding::SetBaseDirectory("old");
    presentation::FrameBuffer[123] = 9;
    decoding::Store.Palette[0] = 99;  // not a DAC value: the start must replace it
    events.clear();

    const char* argv[] = {"viewer"};
    EXPECT_EQ(pc::RunProgram(1, argv, modules, 2, Main), want_code[ending]);
    const std::vector<std::string> want = {
        "mode 13",
        "main in mode 13, Palette from DAC, no sprites, no file, no directory, frame zero",
        "mode 03",
        "earlier exit in mode 03",
        "earlier end, BaseDirectory released",
    };
    EXPECT_EQ(events, want);
    EXPECT_EQ(pc::CurrentVideoMode(), 0x03);
    pc::SetHost(nullptr);
  }
}

TEST(VideoMode, ModeSetsReachTheBios) {
  presentation_test::StartPc();
  presentation::SetGraphicsMode();
  EXPECT_EQ(pc::CurrentVideoMode(), 0x13);
  presentation::SetTextMode();
  EXPECT_EQ(pc::CurrentVideoMode(), 0x03);
}

}  // namespace
