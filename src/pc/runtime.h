// SPDX-License-Identifier: GPL-3.0-or-later
// The runtime of the stand-in PC: module start and end actions, the exit-action chain, the normal
// end (Halt) and the fatal run-time error end with its report. A whole program runs inside
// RunProgram and comes back with its exit code, so a test can run one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {

using Action = void (*)();

// A module's start and end actions (either may be null).
struct ModuleActions {
  const char* Name;
  Action Start;
  Action End;
};

// The newest exit action. A module installs its own by saving this value and replacing it; when its
// action runs, it first puts the saved one back. Null when there is none.
Action& ExitProc();

// Runs a program: takes the command line (argv[0] is the program name), runs the start actions in
// the given order, then `main`. When main returns, or on Halt or a fatal run-time error, the exit
// actions run newest first until none is left, then the end actions in reverse order of the starts,
// then the fatal report, if any, is written to standard error. Returns the exit code.
int RunProgram(int argc, const char* const* argv, const ModuleActions* modules, size_t count,
               Action main);

// Ends the program normally with `code` (unwinds to RunProgram).
[[noreturn]] void Halt(int code);
// Ends the program on a fatal run-time error: the report "Runtime error N at ADDR" comes last,
// ADDR as 8 hex digits; the exit code is N mod 256, at least 1.
[[noreturn]] void RunError(uint16_t code, uint32_t address = 0);

// True while RunProgram is running a program.
bool ProgramRunning();

// The command line of the running program (1-based parameters; 0 is the program name).
int ParamCount();
std::string ParamStr(int index);

}  // namespace pc
