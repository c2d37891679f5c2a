// SPDX-License-Identifier: GPL-3.0-or-later
// The program runtime as the programs see it: module start and end actions, the exit-action chain,
// the normal end and the fatal run-time error, and what every entry point does first. The stand-in
// PC's runtime does the work; this is the programs' one way to it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace machine {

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

// Runs a program: the start actions in the given order, then `main`; at its end, normal or fatal,
// the exit actions newest first, then the end actions in reverse order, then the fatal report.
// Returns the exit code. A whole program can run this way inside a test.
int RunProgram(int argc, const char* const* argv, const ModuleActions* modules, size_t count,
               Action main);

// Ends the program normally with `code`.
[[noreturn]] void Halt(int code);
// Ends the program on a fatal run-time error N: "Runtime error N at ADDR", exit code N.
[[noreturn]] void RunError(uint16_t code);

// What every program's entry point does first, before it opens anything: closed standard
// descriptors are opened on /dev/null and SIGPIPE is ignored; on Windows, given them, `argc` and
// `argv` become the command line in UTF-8 (pc::PrepareProcess).
void PrepareProcess(int* argc = nullptr, char*** argv = nullptr);

// The name the running program was started by (the last part of its parameter 0), for its usage,
// version and message prefixes; `fallback` when it has none.
std::string ProgramName(const char* fallback);

}  // namespace machine
