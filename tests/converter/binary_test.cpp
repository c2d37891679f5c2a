// SPDX-License-Identifier: GPL-3.0-or-later
// The real converter binary, end to end, and the faults that only a whole process shows: a signal
// in the middle of the run, an error that the system reports for a write, and a full disk. The
// binary is held at its first write to the temporary output by tracing its system calls, so the
// fault always strikes at the same place.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "converter/converter_harness.h"
#include "support/temp_dir.h"

namespace converter_test {
namespace {

const Bytes kPicture = Build([] {
  Bmp b;
  b.Width = 320;
  b.Height = 200;
  return b;
}());
const Bytes kPictureObr = Obr(320, 200, Pattern(320, 200));
const Bytes kPrecious = {'o', 'l', 'd', ' ', 'o', 'u', 't', 'p', 'u', 't'};

TEST(Binary, ConvertsAndRefusesWithTheExactStreams) {
  test_support::TempDir dir;
  dir.Write("PIC.BMP", kPicture);
  dir.Write("CUT.BMP", Bytes(kPicture.begin(), kPicture.end() - 100));

  RunResult r = RunBinary(dir.Path(), {"PIC.BMP"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(dir.Read("PIC.OBR"), kPictureObr);

  r = RunBinary(dir.Path(), {"PIC.BMP", "grf"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(dir.Read("PIC.GRF"), Grf(320, 200, PaletteOf(256), Pattern(320, 200)));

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

#if defined(__x86_64__)

enum class Fault { kSignal, kWriteError };

// Traces the child (stopped at its exec) until it enters its first write to the file it created
// with O_EXCL (the temporary output), strikes there and lets it go. Returns false when the child
// never got there.
bool StrikeAtFirstTemporaryWrite(int pid, Fault fault, int signal_number) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return false;
  ptrace(PTRACE_SETOPTIONS, pid, 0, PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
  bool entering = true;
  bool opening_temporary = false;
  long temporary_fd = -1;
  int deliver = 0;
  while (true) {
    if (ptrace(PTRACE_SYSCALL, pid, 0, deliver) != 0) return false;
    deliver = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    if (WIFEXITED(status) || WIFSIGNALED(status)) return false;
    if (!WIFSTOPPED(status)) continue;
    if ((status >> 8) == (SIGTRAP | (PTRACE_EVENT_EXEC << 8))) {
      entering = true;  // a new program image: the next stop is a system call entry again
      continue;
    }
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      if (WSTOPSIG(status) != SIGTRAP) deliver = WSTOPSIG(status);  // the child's own signal
      continue;
    }
    user_regs_struct regs;
    ptrace(PTRACE_GETREGS, pid, 0, &regs);
    const bool was_entering = entering;
    entering = !entering;
    if (!was_entering) {
      if (opening_temporary) temporary_fd = static_cast<long>(regs.rax);
      opening_temporary = false;
      continue;
    }
    if (regs.orig_rax == SYS_openat && (regs.rdx & O_EXCL) != 0) opening_temporary = true;
    if (regs.orig_rax != SYS_write || temporary_fd < 0 ||
        static_cast<long>(regs.rdi) != temporary_fd) {
      continue;
    }
    if (fault == Fault::kSignal) {
      kill(pid, signal_number);
    } else {
      // Skip the call and make it report an I/O error.
      regs.orig_rax = static_cast<unsigned long long>(-1);
      ptrace(PTRACE_SETREGS, pid, 0, &regs);
      ptrace(PTRACE_SYSCALL, pid, 0, 0);
      if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return false;
      ptrace(PTRACE_GETREGS, pid, 0, &regs);
      regs.rax = static_cast<unsigned long long>(-EIO);
      ptrace(PTRACE_SETREGS, pid, 0, &regs);
    }
    ptrace(PTRACE_DETACH, pid, 0, 0);
    return true;
  }
}

RunResult RunWithFault(const std::string& dir, const std::vector<std::string>& args, Fault fault,
                       int signal_number, bool* struck, bool ignore_signal = false) {
  *struck = false;
  return RunBinary(
      dir, args,
      [&] {
        if (ignore_signal) signal(signal_number, SIG_IGN);  // kept across the exec
        ptrace(PTRACE_TRACEME, 0, 0, 0);
      },
      [&](int pid) {
        *struck = StrikeAtFirstTemporaryWrite(pid, fault, signal_number);
        if (!*struck) kill(pid, SIGKILL);
      });
}

TEST(Binary, SignalMidRunRemovesTheTemporaryFileAndKeepsTheOutput) {
  if (!CanTrace()) GTEST_SKIP() << "ptrace is not permitted here";
  for (const int signal_number : {SIGTERM, SIGINT}) {
    for (const char* mode : {"", "grf"}) {
      SCOPED_TRACE(testing::Message() << "signal " << signal_number << " mode '" << mode << "'");
      test_support::TempDir dir;
      dir.Write("PIC.BMP", kPicture);
      dir.Write("PIC.OBR", kPrecious);
      dir.Write("PIC.GRF", kPrecious);
      std::vector<std::string> args = {"PIC.BMP"};
      if (*mode != '\0') args.push_back(mode);
      bool struck = false;
      const RunResult r = RunWithFault(dir.Path(), args, Fault::kSignal, signal_number, &struck);
      ASSERT_TRUE(struck) << "the converter made no write to a temporary file";
      EXPECT_EQ(r.Signal, signal_number);
      EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"PIC.BMP", "PIC.GRF", "PIC.OBR"}));
      EXPECT_EQ(dir.Read("PIC.OBR"), kPrecious);
      EXPECT_EQ(dir.Read("PIC.GRF"), kPrecious);
    }
  }
}

// A signal that was ignored when the converter started stays ignored: the run goes on to the end.
TEST(Binary, IgnoredSignalDoesNotStopTheRun) {
  if (!CanTrace()) GTEST_SKIP() << "ptrace is not permitted here";
  test_support::TempDir dir;
  dir.Write("PIC.BMP", kPicture);
  dir.Write("PIC.OBR", kPrecious);
  bool struck = false;
  const RunResult r = RunWithFault(dir.Path(), {"PIC.BMP"}, Fault::kSignal, SIGINT, &struck, true);
  ASSERT_TRUE(struck);
  EXPECT_EQ(r.Signal, 0);
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"PIC.BMP", "PIC.OBR"}));
  EXPECT_EQ(dir.Read("PIC.OBR"), kPictureObr);
}

TEST(Binary, SystemErrorOnWriteIsFatalAndRemovesTheTemporaryFile) {
  if (!CanTrace()) GTEST_SKIP() << "ptrace is not permitted here";
  test_support::TempDir dir;
  dir.Write("PIC.BMP", kPicture);
  dir.Write("PIC.OBR", kPrecious);
  bool struck = false;
  const RunResult r = RunWithFault(dir.Path(), {"PIC.BMP"}, Fault::kWriteError, 0, &struck);
  ASSERT_TRUE(struck);
  EXPECT_EQ(r.ExitCode, 29);  // DOS write fault
  EXPECT_EQ(r.Out, "");
  EXPECT_TRUE(std::regex_match(r.Err, std::regex("Runtime error 29 at [0-9A-F]{8}\n"))) << r.Err;
  EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"PIC.BMP", "PIC.OBR"}));
  EXPECT_EQ(dir.Read("PIC.OBR"), kPrecious);
}

#endif  // __x86_64__

// A small tmpfs mounted for the test (root only), filled so that the output cannot fit.
class FullDisk : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    mount_point_ = dir_.MakeDir("disk");
    if (mount("tmpfs", mount_point_.c_str(), "tmpfs", 0, "size=256k") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here: " << strerror(errno);
    }
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) umount2(mount_point_.c_str(), MNT_DETACH);
  }
  // Leaves about `room` bytes free on the disk.
  void Fill(uint64_t room) {
    struct statvfs s;
    ASSERT_EQ(statvfs(mount_point_.c_str(), &s), 0);
    const uint64_t free_bytes = uint64_t{s.f_bavail} * s.f_bsize;
    ASSERT_GT(free_bytes, room);
    dir_.Write("disk/FILLER", std::string(free_bytes - room, 'f'));
  }
  test_support::TempDir dir_;
  std::string mount_point_;
  bool mounted_ = false;
};

TEST_F(FullDisk, ShortWriteIsRefusedAndTheOldOutputStays) {
  dir_.Write("disk/PIC.BMP", kPicture);
  dir_.Write("disk/PIC.OBR", kPrecious);
  dir_.Write("disk/PIC.GRF", kPrecious);
  Fill(16384);
  for (const char* mode : {"", "grf"}) {
    SCOPED_TRACE(mode);
    std::vector<std::string> args = {"PIC.BMP"};
    if (*mode != '\0') args.push_back(mode);
    const RunResult r = RunInProcess(mount_point_, args);
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Out, kRefusal);
    EXPECT_EQ(r.Err, std::string("converter: PIC.BMP: cannot write the output ") +
                         (*mode != '\0' ? "PIC.GRF" : "PIC.OBR") + ": the disk is full\n");
    EXPECT_EQ(ListDir(mount_point_),
              (std::vector<std::string>{"FILLER", "PIC.BMP", "PIC.GRF", "PIC.OBR"}));
    EXPECT_EQ(dir_.Read("disk/PIC.OBR"), kPrecious);
    EXPECT_EQ(dir_.Read("disk/PIC.GRF"), kPrecious);
  }
  // With room again, the same run succeeds: the refusal was the disk.
  ASSERT_EQ(unlink(dir_.File("disk/FILLER").c_str()), 0);
  const RunResult r = RunInProcess(mount_point_, {"PIC.BMP"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(dir_.Read("disk/PIC.OBR"), kPictureObr);
}

}  // namespace
}  // namespace converter_test
