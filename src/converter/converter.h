// SPDX-License-Identifier: GPL-3.0-or-later
// The converter program. RunConverter runs it inside the stand-in PC's runtime and returns the exit
// code.
#pragma once

namespace converter {

int RunConverter(int argc, const char* const* argv);

}  // namespace converter
