// SPDX-License-Identifier: GPL-3.0-or-later
// Video mode lifecycle: mode 13h at start with the DAC's colours as the first Palette, text mode at
// every program end (an exit action), and the end of the subsystem.
#pragma once

namespace presentation {

void SetGraphicsMode();
void SetTextMode();
void InitVideo();      // module start
void VideoExitStep();  // the exit action InitVideo installs
void FinalizeVideo();  // module end

}  // namespace presentation
