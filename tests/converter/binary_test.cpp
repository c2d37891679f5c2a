// SPDX-License-Identifier: GPL-3.0-or-later
// The real converter binary, end to end, and the faults that only a whole process shows: a signal
// in the middle of the run, and an error that the system reports for a write. The binary is held
// at its first write to the temporary output by tracing its system calls, so the fault always
// strikes at the same place.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <regex>

#include "converter/converter_harness.h"
#include "support/temp_dir.h"

namespace converter_test {
namespace {

TEST(Binary, ConvertsAndRefusesWithTheExactStreams) {
  test_support::TempDir dir;
  dir.Write("PIC.BMP", FullPicture());
  dir.Write("CUT.BMP", Bytes(FullPicture().begin(), FullPicture().end() - 100));

  RunResult r = RunBinary(dir.Path(), {"PIC.BMP"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(dir.Read("PIC.OBR"), FullPictureObr());

  r = RunBinary(dir.Path(), {"PIC.BMP", "grf"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(dir.Read("PIC.GRF"), FullPictureGrf());

  r = RunBinary(dir.Path(), {"CUT.BMP"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Out, kRefusal);
  EXPECT_EQ(r.Err,
            "converter: CUT.BMP: is cut short: its pixel rows end at byte 65078, the file has "
            "64978 bytes\n");

  r = RunBinary(dir.Path(), {});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Out, kRefusal);

  r = RunBinary(dir.Path(), {"--version"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Out, std::string("converter ") + DOSGFX_VERSION + "\r\n");
  EXPECT_EQ(ListDir(dir.Path()),
            (std::vector<std::string>{"CUT.BMP", "PIC.BMP", "PIC.GRF", "PIC.OBR"}));
}

// Runs the binary traced until its first write to the file it created with O_EXCL (the temporary
// output), and there takes `step` (after `at_write`, if given). `struck` tells whether it got
// there; a child that never did is killed.
RunResult RunToFirstTemporaryWrite(const std::string& dir, const std::vector<std::string>& args,
                                   TraceStep step, const std::function<void(int pid)>& at_write,
                                   bool* struck, const std::function<void()>& in_child = nullptr) {
  *struck = false;
  bool opening = false;
  int64_t temporary_fd = -1;
  return RunTraced(
      dir, args,
      [&](int pid, const SystemCall& call, int) {
        if (!call.Entry) {
          if (opening) temporary_fd = call.Result;
          opening = false;
          return TraceStep{};
        }
        if (call.Number == SYS_openat && (call.Args[2] & O_EXCL) != 0) opening = true;
        if (call.Number != SYS_write || temporary_fd < 0 ||
            call.Args[0] != static_cast<uint64_t>(temporary_fd)) {
          return TraceStep{};
        }
        *struck = true;
        if (at_write) at_write(pid);
        return step;
      },
      nullptr, in_child);
}

// What a signal that reaches the converter in the middle of its run does.
enum class Ending {
  kBySignal,  // the run ends by the signal: the temporary file is gone, the old outputs stay
  kIgnored,   // the signal is ignored: the run goes on and replaces the output
};

struct SignalCase {
  const char* Name;
  int Signal;
  Ending Expected;
  bool IgnoredByParent;  // ignored when the converter starts (kept ignored across the exec)
};

// Every signal whose default action ends the process and that a program can catch.
const SignalCase kSignals[] = {
    {"SIGHUP", SIGHUP, Ending::kBySignal, false},
    {"SIGINT", SIGINT, Ending::kBySignal, false},
    {"SIGQUIT", SIGQUIT, Ending::kBySignal, false},
    {"SIGILL", SIGILL, Ending::kBySignal, false},
    {"SIGTRAP", SIGTRAP, Ending::kBySignal, false},
    {"SIGABRT", SIGABRT, Ending::kBySignal, false},
    {"SIGBUS", SIGBUS, Ending::kBySignal, false},
    {"SIGFPE", SIGFPE, Ending::kBySignal, false},
    {"SIGUSR1", SIGUSR1, Ending::kBySignal, false},
    {"SIGSEGV", SIGSEGV, Ending::kBySignal, false},
    {"SIGUSR2", SIGUSR2, Ending::kBySignal, false},
    {"SIGALRM", SIGALRM, Ending::kBySignal, false},
    {"SIGTERM", SIGTERM, Ending::kBySignal, false},
    {"SIGSTKFLT", SIGSTKFLT, Ending::kBySignal, false},
    {"SIGXCPU", SIGXCPU, Ending::kBySignal, false},
    {"SIGXFSZ", SIGXFSZ, Ending::kBySignal, false},
    {"SIGVTALRM", SIGVTALRM, Ending::kBySignal, false},
    {"SIGPROF", SIGPROF, Ending::kBySignal, false},
    {"SIGIO", SIGIO, Ending::kBySignal, false},
    {"SIGPWR", SIGPWR, Ending::kBySignal, false},
    {"SIGSYS", SIGSYS, Ending::kBySignal, false},
    {"SIGRTMIN", SIGRTMIN, Ending::kBySignal, false},
    {"SIGRTMAX", SIGRTMAX, Ending::kBySignal, false},
    // Every program ignores SIGPIPE (a write then fails like any write error).
    {"SIGPIPE", SIGPIPE, Ending::kIgnored, false},
    // A signal that was ignored when the converter started stays ignored.
    {"SIGINT ignored at start", SIGINT, Ending::kIgnored, true},
    {"SIGHUP ignored at start (nohup)", SIGHUP, Ending::kIgnored, true},
};

TEST(Binary, SignalMidRunRemovesTheTemporaryFileAndKeepsTheOutputs) {
  const std::string why = WhyCannotTrace();
  if (!why.empty()) GTEST_SKIP() << why;
  for (const SignalCase& c : kSignals) {
    for (const char* mode : {"", "grf"}) {
      SCOPED_TRACE(testing::Message() << c.Name << ", mode '" << mode << "'");
      test_support::TempDir dir;
      dir.Write("PIC.BMP", FullPicture());
      dir.Write("PIC.OBR", Precious());
      dir.Write("PIC.GRF", Precious());
      std::vector<std::string> args = {"PIC.BMP"};
      if (*mode != '\0') args.push_back(mode);
      bool struck = false;
      const RunResult r = RunToFirstTemporaryWrite(
          dir.Path(), args, TraceStep{true, 0}, [&](int pid) { kill(pid, c.Signal); }, &struck,
          [&] {
            if (c.IgnoredByParent) signal(c.Signal, SIG_IGN);
            // No core file in the directory, and the sanitizers' own fault handlers stay out of
            // the way of the converter's.
            const rlimit no_core = {0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            setenv("ASAN_OPTIONS", "handle_segv=0:handle_sigbus=0:handle_sigfpe=0", 1);
          });
      ASSERT_TRUE(struck) << "the converter made no write to a temporary file";
      const bool grf = *mode != '\0';
      if (c.Expected == Ending::kBySignal) {
        EXPECT_EQ(r.Signal, c.Signal);
        EXPECT_EQ(dir.Read("PIC.OBR"), Precious());
        EXPECT_EQ(dir.Read("PIC.GRF"), Precious());
      } else {
        EXPECT_EQ(r.Signal, 0);
        EXPECT_EQ(r.ExitCode, 0);
        EXPECT_EQ(dir.Read(grf ? "PIC.GRF" : "PIC.OBR"), grf ? FullPictureGrf() : FullPictureObr());
        EXPECT_EQ(dir.Read(grf ? "PIC.OBR" : "PIC.GRF"), Precious());
      }
      EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"PIC.BMP", "PIC.GRF", "PIC.OBR"}));
    }
  }
}

// SIGKILL cannot be caught: its run leaves the temporary file, which never stops a later run and
// is never touched by it.
TEST(Binary, LeftoverOfAKilledRunDoesNotStopTheNext) {
  const std::string why = WhyCannotTrace();
  if (!why.empty()) GTEST_SKIP() << why;
  test_support::TempDir dir;
  dir.Write("PIC.BMP", FullPicture());
  bool struck = false;
  const RunResult killed = RunToFirstTemporaryWrite(
      dir.Path(), {"PIC.BMP"}, TraceStep{true, 0}, [](int pid) { kill(pid, SIGKILL); }, &struck);
  ASSERT_TRUE(struck);
  EXPECT_EQ(killed.Signal, SIGKILL) << killed.ExitCode << killed.Err;
  const std::vector<std::string> left = ListDir(dir.Path());
  ASSERT_EQ(left.size(), 2u);
  const std::string leftover = left[0];
  EXPECT_TRUE(std::regex_match(leftover, std::regex("\\.PIC\\.OBR\\.[A-Za-z0-9]{8}\\.tmp")))
      << leftover;
  const Bytes leftover_bytes = dir.Read(leftover);

  for (int run = 0; run < 3; ++run) {
    const RunResult r = RunBinary(dir.Path(), {"PIC.BMP"});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Err, "");
  }
  EXPECT_EQ(dir.Read("PIC.OBR"), FullPictureObr());
  EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{leftover, "PIC.BMP", "PIC.OBR"}));
  EXPECT_EQ(dir.Read(leftover), leftover_bytes);
}

TEST(Binary, SystemErrorOnWriteIsFatalAndRemovesTheTemporaryFile) {
  const std::string why = WhyCannotTrace();
  if (!why.empty()) GTEST_SKIP() << why;
  test_support::TempDir dir;
  dir.Write("PIC.BMP", FullPicture());
  dir.Write("PIC.OBR", Precious());
  bool struck = false;
  const RunResult r =
      RunToFirstTemporaryWrite(dir.Path(), {"PIC.BMP"}, TraceStep{false, EIO}, nullptr, &struck);
  ASSERT_TRUE(struck);
  EXPECT_EQ(r.ExitCode, 29);  // DOS write fault
  EXPECT_EQ(r.Out, "");
  EXPECT_TRUE(std::regex_match(r.Err, std::regex("Runtime error 29 at [0-9A-F]{8}\n"))) << r.Err;
  EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"PIC.BMP", "PIC.OBR"}));
  EXPECT_EQ(dir.Read("PIC.OBR"), Precious());
}

}  // namespace
}  // namespace converter_test
