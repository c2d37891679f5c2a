// SPDX-License-Identifier: GPL-3.0-or-later
// The program runtime of the programs, on the stand-in PC's runtime.
#include "machine/program.h"

#include <type_traits>
#include <vector>

#include "pc/process_start.h"
#include "pc/runtime.h"

namespace machine {

static_assert(std::is_same_v<Action, pc::Action>, "one kind of action on both sides");

Action& ExitProc() {
  return pc::ExitProc();
}

int RunProgram(int argc, const char* const* argv, const ModuleActions* modules, size_t count,
               Action main) {
  std::vector<pc::ModuleActions> actions;
  actions.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    actions.push_back({modules[i].Name, modules[i].Start, modules[i].End});
  }
  return pc::RunProgram(argc, argv, actions.data(), actions.size(), main);
}

void Halt(int code) {
  pc::Halt(code);
}

void RunError(uint16_t code) {
  // The report names the caller's address, as the runtime's own report would.
  pc::RunError(code,
               static_cast<uint32_t>(reinterpret_cast<uintptr_t>(__builtin_return_address(0))));
}

void PrepareProcess(int* argc, char*** argv) {
  pc::PrepareProcess(argc, argv);
}

std::string ProgramName(const char* fallback) {
  return pc::ProgramNameOf(pc::ParamStr(0).c_str(), fallback);
}

}  // namespace machine
