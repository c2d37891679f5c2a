// SPDX-License-Identifier: GPL-3.0-or-later
// The reset of every module's state in one place, in the order of the viewer's start.
#include "app/program_state.h"

#include "app/app_state.h"
#include "decoding/image_store.h"
#include "machine/startup_clock.h"
#include "presentation/frame.h"

namespace app {

void ResetProgramState() {
  machine::ResetMachineState();
  decoding::StartDecoding();
  presentation::StartFrame();
  StartApp();
}

}  // namespace app
