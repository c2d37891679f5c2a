// SPDX-License-Identifier: GPL-3.0-or-later
// Entry point of the converter program.
#include "converter/converter.h"
#include "machine/program.h"

int main(int argc, char** argv) {
  machine::PrepareProcess(&argc, &argv);
  return converter::RunConverter(argc, argv);
}
