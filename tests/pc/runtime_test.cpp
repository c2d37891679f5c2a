// SPDX-License-Identifier: GPL-3.0-or-later
// The runtime's program end: exit actions newest first with re-linking, end actions in reverse
// order of the starts, the fatal report last, and the exit codes of Halt and RunError.
#include "pc/runtime.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Runs small programs through pc::RunProgram and checks the order in which their parts run. The
// named actions append a line to the shared events list, and each test compares that list, the
// exit code or the error output with what it expects. The start actions hook an exit action into
// pc::ExitProc and keep the previous hook for it to put back. Main chooses how to end from
// main_halt_code and main_fails, so both must be set before a run that reaches it.
std::vector<std::string> events;
pc::Action saved_a = nullptr;
pc::Action saved_b = nullptr;
int main_halt_code = 0;
bool main_fails = false;

// Putting the saved hook back is what continues the chain: ExitB restores ExitA, which then runs
// next, and ExitA restores the null that was there before StartA.
void ExitA() {
  pc::ExitProc() = saved_a;
  events.push_back("exit A");
}
void ExitB() {
  pc::ExitProc() = saved_b;
  events.push_back("exit B");
}
void StartA() {
  events.push_back("start A");
  saved_a = pc::ExitProc();
  pc::ExitProc() = ExitA;
}
void StartB() {
  events.push_back("start B");
  saved_b = pc::ExitProc();
  pc::ExitProc() = ExitB;
}
void EndA() {
  events.push_back("end A");
}
void EndB() {
  events.push_back("end B");
}

void Main() {
  events.push_back("main " + pc::ParamStr(1) + " " + std::to_string(pc::ParamCount()));
  if (main_fails) pc::RunError(259);
  if (main_halt_code != 0) pc::Halt(main_halt_code);
}

// RunWithArgs passes the number of entries as a literal 2, so the two must change together.
const pc::ModuleActions kModules[] = {{"a", StartA, EndA}, {"b", StartB, EndB}};

int RunWithArgs(const std::vector<const char*>& argv) {
  events.clear();
  return pc::RunProgram(static_cast<int>(argv.size()), argv.data(), kModules, 2, Main);
}

struct EndCase {
  const char* name;
  int halt_code;
  bool fails;
  int exit_code;
  const char* report;
};

// Test names and failure messages show the case by its name, not as raw bytes.
void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.name;
}

class ProgramEndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(ProgramEndTest, RunsExitActionsNewestFirstThenEndsThenReport) {
  const EndCase& c = GetParam();
  main_halt_code = c.halt_code;
  main_fails = c.fails;
  testing::internal::CaptureStderr();
  int code = RunWithArgs({"prog", "x", "y"});
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, c.exit_code);
  EXPECT_EQ(events, (std::vector<std::string>{"start A", "start B", "main x 2", "exit B", "exit A",
                                              "end B", "end A"}));
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test; the text after "at " stays open.
  EXPECT_EQ(err.rfind(c.report, 0), 0u) << err;
  EXPECT_EQ(pc::ExitProc(), nullptr);
  EXPECT_FALSE(pc::ProgramRunning());
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ProgramEndTest,
    ::testing::Values(EndCase{"Return", 0, false, 0, ""}, EndCase{"Halt", 7, false, 7, ""},
                      // 259 mod 256 = 3; the report names the full error number.
                      EndCase{"Fatal", 0, true, 3, "Runtime error 259 at "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RuntimeTest, FatalErrorNumberMultipleOf256ExitsWithOne) {
  events.clear();
  testing::internal::CaptureStderr();
  // 512 mod 256 is 0, which would look like success to the caller, so the exit code has to become
  // 1.
  int code = pc::RunProgram(0, nullptr, nullptr, 0, [] { pc::RunError(512); });
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 1);
  EXPECT_NE(err.find("Runtime error 512 at "), std::string::npos);
}

TEST(RuntimeTest, StartActionThatHaltsEndsOnlyStartedModules) {
  events.clear();
  // The middle module halts inside its own start, so its EndB must not run, and neither Main nor
  // the third module is reached.
  static const pc::ModuleActions modules[] = {
      {"a", StartA, EndA}, {"halt", [] { pc::Halt(4); }, EndB}, {"b", StartB, EndB}};
  int code = pc::RunProgram(0, nullptr, modules, 3, Main);
  EXPECT_EQ(code, 4);
  EXPECT_EQ(events, (std::vector<std::string>{"start A", "exit A", "end A"}));
}

}  // namespace
