// SPDX-License-Identifier: GPL-3.0-or-later
// Video mode lifecycle: the start and end of the presentation subsystem. InitVideo installs
// VideoExitStep as the newest exit action, sets mode 13h, takes the DAC's colours as the first
// Palette and resets the image store's shared fields; VideoExitStep puts the saved exit action back
// and returns to text mode.
#include "presentation/video_mode.h"

#include <string>

#include "decoding/image_store.h"
#include "machine/program.h"
#include "machine/video.h"
#include "presentation/frame.h"
#include "presentation/palette_dac.h"

namespace presentation {

namespace {

constexpr uint8_t kGraphicsMode = 0x13;  // 320 x 200, 256 colours
constexpr uint8_t kTextMode = 0x03;      // 80 x 25 colour text

machine::Action previous_exit_action = nullptr;

}  // namespace

void SetGraphicsMode() {
  machine::BiosSetVideoMode(kGraphicsMode);
}

void SetTextMode() {
  machine::BiosSetVideoMode(kTextMode);
}

void InitVideo() {
  StartFrame();
  previous_exit_action = machine::ExitProc();
  machine::ExitProc() = VideoExitStep;
  SetGraphicsMode();
  ReadPaletteFromDac();  // the BIOS default colours of mode 13h
  decoding::ResetSharedFields();
}

void VideoExitStep() {
  machine::ExitProc() = previous_exit_action;
  SetTextMode();
}

void FinalizeVideo() {
  decoding::ReleaseBaseDirectory();
}

}  // namespace presentation
