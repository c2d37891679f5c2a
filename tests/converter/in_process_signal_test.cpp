// SPDX-License-Identifier: GPL-3.0-or-later
// The converter run inside a program with signal handlers of its own (a test, a fuzzer: libFuzzer's
// timer raises SIGALRM every few seconds): a signal that such a handler takes and returns from
// does not end the run, so the temporary output stays and the conversion completes.
#include <gtest/gtest.h>
#include <signal.h>

#include "converter/converter_harness.h"
#include "pc/dos_files.h"
#include "support/temp_dir.h"

namespace converter_test {
namespace {

volatile sig_atomic_t alarms = 0;

void CountAlarm(int) {
  alarms = alarms + 1;
}

void AlarmAfterRead(pc::DosHandle, uint32_t) {
  raise(SIGALRM);
}

TEST(ConverterInProcess, ASignalWhoseHandlerReturnsLeavesTheRunWhole) {
  test_support::TempDir dir;
  Bmp bmp;
  bmp.Width = 320;
  bmp.Height = 200;
  dir.Write("PIC.BMP", Build(bmp));
  struct sigaction count, before;
  sigemptyset(&count.sa_mask);
  count.sa_flags = 0;
  count.sa_handler = CountAlarm;
  ASSERT_EQ(sigaction(SIGALRM, &count, &before), 0);
  alarms = 0;
  pc::SetDosReadHook(AlarmAfterRead);  // a SIGALRM after every read of the input, as a timer would
  const RunResult r = RunInProcess(dir.Path(), {"PIC.BMP"});
  pc::SetDosReadHook(nullptr);
  sigaction(SIGALRM, &before, nullptr);
  EXPECT_GT(alarms, 1);
  EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  EXPECT_EQ(dir.Read("PIC.OBR"), Obr(320, 200, Pattern(320, 200)));
  EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"PIC.BMP", "PIC.OBR"}));
}

}  // namespace
}  // namespace converter_test
