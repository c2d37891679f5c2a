// SPDX-License-Identifier: GPL-3.0-or-later
// Entry point of the converter program.
#include "converter/converter.h"
#include "pc/process_start.h"

int main(int argc, char** argv) {
  pc::PrepareProcess();
  return converter::RunConverter(argc, argv);
}
