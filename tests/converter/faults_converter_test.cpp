// SPDX-License-Identifier: GPL-3.0-or-later
// Faults injected into runs of the real converter binary: SIGTERM at random points of a conversion
// (at a random system call under tracing, and after a random delay), an input that shrinks or
// disappears between its open and its reads, a disk filled to every level, and an output
// directory that cannot be written.
// After every run the output name holds either the complete output or what it held before, and
// no other file is left behind.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>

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
const Bytes kPictureGrf = Grf(320, 200, PaletteOf(256), Pattern(320, 200));
const Bytes kPrecious = {'o', 'l', 'd', ' ', 'o', 'u', 't', 'p', 'u', 't'};

#if defined(__x86_64__)

// Follows a child that called PTRACE_TRACEME before its exec through its system calls. At each
// call's entry `strike(regs, index)` runs; when it returns true the child is let go at once (the
// call then goes ahead). Also lets the child go at its exit, unreaped, so that the caller collects
// it. Returns the number of call entries seen.
int TraceCalls(pid_t pid, const std::function<bool(const user_regs_struct&, int)>& strike) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return 0;
  ptrace(PTRACE_SETOPTIONS, pid, 0, PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXIT);
  bool entering = true;
  int entries = 0;
  int deliver = 0;
  while (ptrace(PTRACE_SYSCALL, pid, 0, deliver) == 0) {
    deliver = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return entries;
    if ((status >> 8) == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) break;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      if (WSTOPSIG(status) != SIGTRAP) deliver = WSTOPSIG(status);
      continue;
    }
    const bool was_entering = entering;
    entering = !entering;
    if (!was_entering) continue;
    user_regs_struct regs;
    ptrace(PTRACE_GETREGS, pid, 0, &regs);
    if (strike(regs, entries++)) break;
  }
  ptrace(PTRACE_DETACH, pid, 0, 0);
  return entries;
}

RunResult RunTraced(const std::string& dir, const std::vector<std::string>& args,
                    const std::function<bool(pid_t, const user_regs_struct&, int)>& strike,
                    int* entries = nullptr) {
  return RunBinary(
      dir, args,
      [] {
        // LeakSanitizer cannot work under a tracer and fails the run: leaks are checked by the
        // untraced runs of the binary's own tests.
        const char* options = std::getenv("ASAN_OPTIONS");
        const std::string more = std::string(options != nullptr ? options : "") + ":detect_leaks=0";
        setenv("ASAN_OPTIONS", more.c_str(), 1);
        ptrace(PTRACE_TRACEME, 0, 0, 0);
      },
      [&](int pid) {
        const int n = TraceCalls(
            pid, [&](const user_regs_struct& regs, int i) { return strike(pid, regs, i); });
        if (entries != nullptr) *entries = n;
      });
}

// The file an open descriptor of the child refers to.
std::string DescriptorPath(pid_t pid, unsigned long long fd) {
  char link[64], target[PATH_MAX];
  std::snprintf(link, sizeof(link), "/proc/%d/fd/%llu", pid, fd);
  const ssize_t n = readlink(link, target, sizeof(target) - 1);
  return n < 0 ? std::string() : std::string(target, static_cast<size_t>(n));
}

class ConverterFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!CanTrace()) GTEST_SKIP() << "ptrace is not permitted here";
    dir.Write("PIC.BMP", kPicture);
    dir.Write("PIC.OBR", kPrecious);
    dir.Write("PIC.GRF", kPrecious);
  }
  // The directory holds the input and the two outputs and nothing else; each output is either
  // untouched or complete. Returns whether `output` was replaced.
  bool CheckOutcome(const std::string& output, const Bytes& complete) {
    EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"PIC.BMP", "PIC.GRF", "PIC.OBR"}));
    const Bytes now = dir.Read(output);
    EXPECT_TRUE(now == kPrecious || now == complete)
        << output << " holds " << now.size() << " bytes, neither the old nor the new";
    EXPECT_EQ(dir.Read(output == "PIC.OBR" ? "PIC.GRF" : "PIC.OBR"), kPrecious);
    EXPECT_EQ(dir.Read("PIC.BMP"), kPicture);
    const bool replaced = now == complete;
    dir.Write(output, kPrecious);
    return replaced;
  }
  test_support::TempDir dir;
};

TEST_F(ConverterFaults, SigtermAtRandomPointsLeavesTheCompleteOutputOrTheOldFile) {
  // The number of system calls of a whole conversion, and its duration.
  int calls = 0;
  RunResult clean = RunTraced(
      dir.Path(), {"PIC.BMP"}, [](pid_t, const user_regs_struct&, int) { return false; }, &calls);
  ASSERT_EQ(clean.ExitCode, 0);
  ASSERT_EQ(dir.Read("PIC.OBR"), kPictureObr);
  dir.Write("PIC.OBR", kPrecious);
  ASSERT_GT(calls, 10);
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(RunBinary(dir.Path(), {"PIC.BMP"}).ExitCode, 0);
  const auto plain_us =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0)
          .count();
  dir.Write("PIC.OBR", kPrecious);

  std::mt19937 rng(7);
  int replaced = 0, kept = 0;
  for (int run = 0; run < 100; ++run) {
    const bool grf = run % 2 == 1;
    const std::vector<std::string> args =
        grf ? std::vector<std::string>{"PIC.BMP", "G"} : std::vector<std::string>{"PIC.BMP"};
    RunResult r;
    std::string how;
    if (run < 60) {
      // At the entry of a random system call of the run.
      const int at = static_cast<int>(rng() % static_cast<unsigned>(calls));
      how = "traced, at call " + std::to_string(at);
      r = RunTraced(dir.Path(), args, [at](pid_t pid, const user_regs_struct&, int i) {
        if (i != at) return false;
        kill(pid, SIGTERM);
        return true;
      });
    } else {
      // After a random delay up to one and a half times a plain run.
      const long delay_us = static_cast<long>(rng() % static_cast<unsigned>(plain_us * 3 / 2 + 1));
      how = "after " + std::to_string(delay_us) + " us";
      r = RunBinary(dir.Path(), args, nullptr, [delay_us](int pid) {
        const timespec pause{delay_us / 1000000, (delay_us % 1000000) * 1000};
        nanosleep(&pause, nullptr);
        kill(pid, SIGTERM);
      });
    }
    SCOPED_TRACE(testing::Message() << "run " << run << ", " << how << ", exit " << r.ExitCode
                                    << ", signal " << r.Signal);
    EXPECT_TRUE(r.ExitCode == 0 || r.Signal == SIGTERM) << "ended otherwise than by the signal";
    const bool now_replaced =
        CheckOutcome(grf ? "PIC.GRF" : "PIC.OBR", grf ? kPictureGrf : kPictureObr);
    if (r.ExitCode == 0) {
      EXPECT_TRUE(now_replaced) << "exit code 0 without the output";
    }
    (now_replaced ? replaced : kept)++;
  }
  std::printf("SIGTERM runs: %d left the complete output, %d the old file\n", replaced, kept);
  // The traced strikes are spread over every call of the run, so both outcomes occur.
  EXPECT_GT(replaced, 0);
  EXPECT_GT(kept, 0);
}

TEST_F(ConverterFaults, InputChangedBetweenOpenAndReadIsRefusedOrReadWhole) {
  struct Case {
    const char* Name;
    int AtRead;  // the input's n-th read (from 1) at which the fault strikes
    std::function<void(const std::string& path)> Fault;
    bool Converts;  // whether the run still converts (with the original bytes)
  };
  auto shrink = [](off_t size) {
    return [size](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), size), 0); };
  };
  const Case cases[] = {
      {"emptied before the first read", 1, shrink(0), false},
      {"cut inside the header", 1, shrink(17), false},
      {"cut after the colour table", 1, shrink(54 + 1024), false},
      {"cut inside the pixels", 1, shrink(30000), false},
      {"cut between the header and the pixels", 2, shrink(20000), false},
      // A removed or replaced name leaves the open file and its bytes to the reader.
      {"removed", 1, [](const std::string& path) { ASSERT_EQ(unlink(path.c_str()), 0); }, true},
      {"replaced by another file", 2,
       [](const std::string& path) {
         const std::string other = path + ".new";
         FILE* f = std::fopen(other.c_str(), "wb");
         ASSERT_NE(f, nullptr);
         std::fputs("BM short", f);
         std::fclose(f);
         ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    dir.Write("PIC.BMP", kPicture);
    const std::string input = dir.File("PIC.BMP");
    int reads = 0;
    bool struck = false;
    const RunResult r =
        RunTraced(dir.Path(), {"PIC.BMP"}, [&](pid_t pid, const user_regs_struct& regs, int) {
          if (regs.orig_rax != SYS_read && regs.orig_rax != SYS_pread64) return false;
          if (DescriptorPath(pid, regs.rdi) != input || ++reads != c.AtRead) return false;
          c.Fault(input);
          struck = true;
          return true;
        });
    ASSERT_TRUE(struck) << "the input was read fewer times";
    if (c.Converts) {
      EXPECT_EQ(r.ExitCode, 0);
      EXPECT_EQ(r.Out, "");
      EXPECT_EQ(dir.Read("PIC.OBR"), kPictureObr);
    } else {
      EXPECT_EQ(r.ExitCode, 1);
      EXPECT_EQ(r.Out, kRefusal);
      EXPECT_EQ(dir.Read("PIC.OBR"), kPrecious);
    }
    EXPECT_EQ(r.Signal, 0);
    dir.Write("PIC.BMP", kPicture);  // back after a removal or replacement
    CheckOutcome("PIC.OBR", kPictureObr);
  }
}

#endif  // __x86_64__

// A disk with room for none, some or all of the output, and one without a free inode, for both
// outputs of the real binary: each run converts in whole or is refused, with the old file kept and
// nothing left behind.
TEST(ConverterFullDisk, EveryFillLevelConvertsOrIsRefusedCleanly) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  struct Level {
    uint64_t Room;  // bytes left free; with Inodes, no data room is taken
    bool Inodes;    // all inodes used instead
  };
  const Level levels[] = {{0, false},     {4096, false},  {16384, false},
                          {32768, false}, {61440, false}, {65536, false},
                          {69632, false}, {73728, false}, {0, true}};
  for (const Level& level : levels) {
    for (const bool grf : {false, true}) {
      SCOPED_TRACE(testing::Message() << (grf ? "GRF" : "OBR") << ", room " << level.Room
                                      << (level.Inodes ? ", no free inode" : ""));
      test_support::TempDir dir;
      const std::string disk = dir.MakeDir("disk");
      const std::string options = level.Inodes ? "size=512k,nr_inodes=4" : "size=512k";
      if (mount("tmpfs", disk.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here: " << strerror(errno);
      }
      dir.Write("disk/PIC.BMP", kPicture);
      dir.Write("disk/PIC.OBR", kPrecious);
      dir.Write("disk/PIC.GRF", kPrecious);
      if (!level.Inodes) {
        struct statvfs s;
        ASSERT_EQ(statvfs(disk.c_str(), &s), 0);
        const uint64_t free_bytes = uint64_t{s.f_bavail} * s.f_bsize;
        ASSERT_GT(free_bytes, level.Room);
        dir.Write("disk/FILLER", std::string(free_bytes - level.Room, 'f'));
      }
      const std::vector<std::string> args =
          grf ? std::vector<std::string>{"PIC.BMP", "G"} : std::vector<std::string>{"PIC.BMP"};
      const RunResult r = RunBinary(disk, args);
      std::vector<std::string> listing = ListDir(disk);
      const Bytes out = dir.Read(grf ? "disk/PIC.GRF" : "disk/PIC.OBR");
      const Bytes other = dir.Read(grf ? "disk/PIC.OBR" : "disk/PIC.GRF");
      umount2(disk.c_str(), MNT_DETACH);
      std::erase(listing, "FILLER");
      EXPECT_EQ(listing, (std::vector<std::string>{"PIC.BMP", "PIC.GRF", "PIC.OBR"}));
      EXPECT_EQ(other, kPrecious);
      EXPECT_EQ(r.Signal, 0);
      // Both outputs take 16 pages of 4 KiB.
      EXPECT_EQ(r.ExitCode == 0, !level.Inodes && level.Room >= 65536);
      if (r.ExitCode == 0) {
        EXPECT_EQ(out, grf ? kPictureGrf : kPictureObr);
      } else {
        EXPECT_EQ(r.ExitCode, 1);
        EXPECT_EQ(r.Out, kRefusal);
        EXPECT_EQ(out, kPrecious);
      }
    }
  }
}

// An output directory that cannot be written: a read-only mount when root (whom permissions do not
// stop), a directory without write permission otherwise.
TEST(ConverterReadOnly, OutputDirectoryThatCannotBeWrittenIsRefusedAndTheOldFileStays) {
  test_support::TempDir dir;
  const std::string ro = dir.MakeDir("ro");
  dir.Write("ro/PIC.BMP", kPicture);
  dir.Write("ro/PIC.OBR", kPrecious);
  bool mounted = false;
  if (geteuid() == 0) {
    if (mount(ro.c_str(), ro.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      GTEST_SKIP() << "cannot bind-mount here: " << strerror(errno);
    }
    mounted = true;
    if (mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      umount(ro.c_str());
      GTEST_SKIP() << "cannot make a mount read-only here: " << strerror(errno);
    }
  } else {
    ASSERT_EQ(chmod(ro.c_str(), 0555), 0);
  }
  const RunResult obr = RunBinary(dir.Path(), {"ro/PIC.BMP"});
  const RunResult grf = RunBinary(dir.Path(), {"ro/PIC.BMP", "G"});
  const std::vector<std::string> listing = ListDir(ro);
  const Bytes old_output = dir.Read("ro/PIC.OBR");
  if (mounted) {
    umount(ro.c_str());
  } else {
    chmod(ro.c_str(), 0755);
  }
  // On a read-only mount the existing output cannot be written either, and that is found first.
  EXPECT_EQ(obr.Err, mounted ? "converter: ro/PIC.BMP: the output ro/PIC.OBR exists and cannot be "
                               "replaced: Permission denied\n"
                             : "converter: ro/PIC.BMP: cannot create the output ro/PIC.OBR: the "
                               "directory ro must be writable\n");
  EXPECT_EQ(grf.Err,
            "converter: ro/PIC.BMP: cannot create the output ro/PIC.GRF: the directory ro must be "
            "writable\n");
  for (const RunResult& r : {obr, grf}) {
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Out, kRefusal);
  }
  EXPECT_EQ(listing, (std::vector<std::string>{"PIC.BMP", "PIC.OBR"}));
  EXPECT_EQ(old_output, kPrecious);
}

}  // namespace
}  // namespace converter_test
