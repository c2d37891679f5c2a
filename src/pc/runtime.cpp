// SPDX-License-Identifier: GPL-3.0-or-later
// The stand-in PC's program runtime: module start and end actions, the exit-action chain, Halt and
// the fatal run-time error report. Ending a program unwinds to RunProgram with an exception, so a
// whole program can run inside a test and come back with its exit code.
#include "pc/runtime.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace pc {
namespace {

// Thrown by Halt and RunError; caught only by RunProgram.
struct ProgramEnd {
  int Code;
};

Action exit_proc = nullptr;
bool running = false;
std::vector<std::string> parameters;  // parameters[0] is the program name
bool fatal = false;
uint16_t fatal_code = 0;
uint32_t fatal_address = 0;

int FatalExitCode(uint16_t code) {
  int exit_code = code % 256;
  return exit_code == 0 ? 1 : exit_code;
}

void PrintFatalReport() {
  std::fflush(stdout);
  std::fprintf(stderr, "Runtime error %u at %08X\n", static_cast<unsigned>(fatal_code),
               static_cast<unsigned>(fatal_address));
  std::fflush(stderr);
}

// Runs the exit actions newest first. Each one is unlinked before it runs and puts back the action
// it replaced; the chain ends when no action is left. An action that ends the program itself only
// changes the exit code.
void RunExitActions(int& code) {
  while (exit_proc != nullptr) {
    Action action = exit_proc;
    exit_proc = nullptr;
    try {
      action();
    } catch (const ProgramEnd& end) {
      code = end.Code;
    }
  }
}

}  // namespace

Action& ExitProc() {
  return exit_proc;
}

bool ProgramRunning() {
  return running;
}

int ParamCount() {
  return parameters.empty() ? 0 : static_cast<int>(parameters.size()) - 1;
}

std::string ParamStr(int index) {
  if (index < 0 || index >= static_cast<int>(parameters.size())) return std::string();
  return parameters[static_cast<size_t>(index)];
}

int RunProgram(int argc, const char* const* argv, const ModuleActions* modules, size_t count,
               Action main) {
  parameters.clear();
  for (int i = 0; i < argc; ++i) parameters.emplace_back(argv[i] != nullptr ? argv[i] : "");
  if (parameters.empty()) parameters.emplace_back("");
  exit_proc = nullptr;
  fatal = false;
  running = true;

  int code = 0;
  size_t started = 0;
  try {
    for (size_t i = 0; i < count; ++i) {
      if (modules[i].Start != nullptr) modules[i].Start();
      started = i + 1;
    }
    if (main != nullptr) main();
  } catch (const ProgramEnd& end) {
    code = end.Code;
  }

  RunExitActions(code);
  for (size_t i = started; i-- > 0;) {
    if (modules[i].End == nullptr) continue;
    try {
      modules[i].End();
    } catch (const ProgramEnd& end) {
      code = end.Code;
    }
  }
  if (fatal) {
    PrintFatalReport();
    code = FatalExitCode(fatal_code);
  }
  std::fflush(stdout);
  running = false;
  return code;
}

void Halt(int code) {
  if (!running) {
    std::fflush(stdout);
    std::exit(code);
  }
  throw ProgramEnd{code};
}

void RunError(uint16_t code, uint32_t address) {
  if (address == 0) {
    address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
  }
  if (!running) {
    fatal_code = code;
    fatal_address = address;
    PrintFatalReport();
    std::exit(FatalExitCode(code));
  }
  // A fatal error while the exit actions run keeps the first report.
  if (!fatal) {
    fatal = true;
    fatal_code = code;
    fatal_address = address;
  }
  throw ProgramEnd{FatalExitCode(code)};
}

}  // namespace pc
