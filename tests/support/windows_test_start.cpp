// SPDX-License-Identifier: GPL-3.0-or-later
// Every Windows test program starts as the programs do (pc::PrepareProcess: binary files and
// streams, UTF-8 console), before GoogleTest's main runs. Compiled into each test program.
#include "pc/process_start.h"

namespace {

const bool kPrepared = [] {
  pc::PrepareProcess();
  return true;
}();

}  // namespace
