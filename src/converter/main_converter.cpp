// SPDX-License-Identifier: GPL-3.0-or-later
// Entry point of the converter program.
#include "converter/converter.h"

int main(int argc, char** argv) {
  return converter::RunConverter(argc, argv);
}
