// SPDX-License-Identifier: GPL-3.0-or-later
// dosgfx: the command-line toolkit that lists, checks and exports the game's graphics files.
#include "toolkit/cli.h"

int main(int argc, char** argv) {
  return toolkit::Main(argc, argv);
}
