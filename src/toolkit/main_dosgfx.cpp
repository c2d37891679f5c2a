// SPDX-License-Identifier: GPL-3.0-or-later
// dosgfx: the command-line toolkit that lists, checks and exports the game's graphics files.
#include "pc/process_start.h"
#include "toolkit/cli.h"

int main(int argc, char** argv) {
  // First: closed descriptors 0-2 onto /dev/null, SIGPIPE ignored; UTF-8 arguments on Windows.
  pc::PrepareProcess(&argc, &argv);
  return toolkit::Main(argc, argv);
}
