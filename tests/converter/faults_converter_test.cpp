// SPDX-License-Identifier: GPL-3.0-or-later
// Faults injected into runs of the real converter binary: SIGTERM at random points of a conversion
// (at a random system call under tracing, and after a random delay), an input that shrinks or
// disappears between its open and its reads, a disk filled to every level, and an output
// directory that cannot be written (each of the last two run both in-process and as the binary).
// After every run the output name holds either the complete output or what it held before, and
// no other file is left behind.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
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

const Bytes& kPicture = FullPicture();
const Bytes& kPictureObr = FullPictureObr();
const Bytes& kPictureGrf = FullPictureGrf();
const Bytes& kPrecious = Precious();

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
    const std::string why = WhyCannotTrace();
    if (!why.empty()) GTEST_SKIP() << why;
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
      dir.Path(), {"PIC.BMP"}, [](int, const SystemCall&, int) { return TraceStep{}; }, &calls);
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
      r = RunTraced(dir.Path(), args, [at](int pid, const SystemCall& call, int i) {
        if (!call.Entry || i != at) return TraceStep{};
        kill(pid, SIGTERM);
        return TraceStep{true, 0};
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
        RunTraced(dir.Path(), {"PIC.BMP"}, [&](int pid, const SystemCall& call, int) {
          if (!call.Entry || (call.Number != SYS_read && call.Number != SYS_pread64)) {
            return TraceStep{};
          }
          if (DescriptorPath(pid, call.Args[0]) != input || ++reads != c.AtRead) return TraceStep{};
          c.Fault(input);
          struck = true;
          return TraceStep{true, 0};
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

// A directory that takes the output's name after the checks, just before the rename: the rename
// fails, the temporary file goes, and the reason says the output could not be put in place.
TEST_F(ConverterFaults, OutputTakenBeforeTheRenameIsRefused) {
  dir.Write("NEW.BMP", kPicture);
  bool struck = false;
  const RunResult r = RunTraced(dir.Path(), {"NEW.BMP"}, [&](int, const SystemCall& call, int) {
    const bool rename =
        call.Number == SYS_rename || call.Number == SYS_renameat || call.Number == SYS_renameat2;
    if (!call.Entry || !rename) return TraceStep{};
    dir.Write("NEW.OBR/inside", "x");
    struck = true;
    return TraceStep{true, 0};
  });
  ASSERT_TRUE(struck) << "the converter made no rename";
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Out, kRefusal);
  EXPECT_EQ(r.Err,
            "converter: NEW.BMP: cannot put the output NEW.OBR in place: Permission denied\n");
  EXPECT_EQ(ListDir(dir.Path()),
            (std::vector<std::string>{"NEW.BMP", "NEW.OBR", "PIC.BMP", "PIC.GRF", "PIC.OBR"}));
  EXPECT_EQ(ListDir(dir.File("NEW.OBR")), std::vector<std::string>{"inside"});
}

// How a case runs the converter.
enum class Runner {
  kInProcess,
  kBinary,
  kInProcessAsUser,  // RunAsOrdinaryUser: in-process, or the binary as "nobody" when root
  kBinaryAsUser,     // the binary, as "nobody" when root
};

RunResult RunBy(Runner runner, const std::string& dir, const std::vector<std::string>& args) {
  switch (runner) {
    case Runner::kInProcess:
      return RunInProcess(dir, args);
    case Runner::kBinary:
      return RunBinary(dir, args);
    case Runner::kInProcessAsUser:
      return RunAsOrdinaryUser(dir, args);
    case Runner::kBinaryAsUser:
      break;
  }
  return RunBinary(dir, args, [] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(125);
  });
}

// A disk with room for none, some or all of the output, and one without a free inode, for both
// outputs: each run converts in whole or is refused with its reason, the old files kept and
// nothing left behind; given room again, the same run converts.
TEST(ConverterFullDisk, EveryFillLevelConvertsOrIsRefusedCleanly) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  struct Level {
    uint64_t Room;  // bytes left free; with NoInode, no data room is taken
    bool NoInode;   // all inodes used instead
    Runner By;
  };
  const Level levels[] = {
      {0, false, Runner::kBinary},        {4096, false, Runner::kBinary},
      {16384, false, Runner::kInProcess}, {16384, false, Runner::kBinary},
      {32768, false, Runner::kBinary},    {61440, false, Runner::kBinary},
      {65536, false, Runner::kInProcess}, {65536, false, Runner::kBinary},
      {69632, false, Runner::kBinary},    {73728, false, Runner::kBinary},
      {0, true, Runner::kBinary},         {0, true, Runner::kInProcess},
  };
  for (const Level& level : levels) {
    for (const bool grf : {false, true}) {
      const std::string output = grf ? "PIC.GRF" : "PIC.OBR";
      SCOPED_TRACE(testing::Message()
                   << output << ", room " << level.Room << (level.NoInode ? ", no free inode" : "")
                   << (level.By == Runner::kInProcess ? ", in-process" : ", binary"));
      test_support::TempDir dir;
      const std::string disk = dir.MakeDir("disk");
      const std::string options = level.NoInode ? "size=512k,nr_inodes=4" : "size=512k";
      if (mount("tmpfs", disk.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here: " << strerror(errno);
      }
      dir.Write("disk/PIC.BMP", kPicture);
      dir.Write("disk/PIC.OBR", kPrecious);
      dir.Write("disk/PIC.GRF", kPrecious);
      if (!level.NoInode) {
        struct statvfs s;
        ASSERT_EQ(statvfs(disk.c_str(), &s), 0);
        const uint64_t free_bytes = uint64_t{s.f_bavail} * s.f_bsize;
        ASSERT_GT(free_bytes, level.Room);
        dir.Write("disk/FILLER", std::string(free_bytes - level.Room, 'f'));
      }
      const std::vector<std::string> args =
          grf ? std::vector<std::string>{"PIC.BMP", "G"} : std::vector<std::string>{"PIC.BMP"};
      const RunResult r = RunBy(level.By, disk, args);
      std::vector<std::string> listing = ListDir(disk);
      const Bytes out = dir.Read("disk/" + output);
      const Bytes other = dir.Read(grf ? "disk/PIC.OBR" : "disk/PIC.GRF");
      RunResult again;
      if (!level.NoInode) {
        unlink(dir.File("disk/FILLER").c_str());
        again = RunBy(level.By, disk, args);
      }
      const Bytes out_again = dir.Read("disk/" + output);
      umount2(disk.c_str(), MNT_DETACH);

      std::erase(listing, "FILLER");
      EXPECT_EQ(listing, (std::vector<std::string>{"PIC.BMP", "PIC.GRF", "PIC.OBR"}));
      EXPECT_EQ(other, kPrecious);
      EXPECT_EQ(r.Signal, 0);
      // Both outputs take 16 pages of 4 KiB.
      EXPECT_EQ(r.ExitCode == 0, !level.NoInode && level.Room >= 65536);
      if (r.ExitCode == 0) {
        EXPECT_EQ(out, grf ? kPictureGrf : kPictureObr);
        EXPECT_EQ(r.Err, "");
      } else {
        EXPECT_EQ(r.ExitCode, 1);
        EXPECT_EQ(r.Out, kRefusal);
        EXPECT_EQ(out, kPrecious);
        EXPECT_EQ(r.Err, level.NoInode ? "converter: PIC.BMP: cannot create a file beside the "
                                         "output " +
                                             output + ": General failure\n"
                                       : "converter: PIC.BMP: cannot write the output " + output +
                                             ": the disk is full\n");
      }
      if (!level.NoInode) {
        EXPECT_EQ(again.ExitCode, 0);
        EXPECT_EQ(out_again, grf ? kPictureGrf : kPictureObr);
      }
    }
  }
}

// An output directory that the converter may not write: a directory without write permission
// (for root, whom permissions do not stop, the binary runs as "nobody"), and a read-only mount
// (root only). The reason says the directory must be writable, unless an existing output cannot
// be written either, which is found first.
TEST(ConverterOutputDirectory, UnwritableDirectoryIsRefusedAndTheOldFileStays) {
  struct Case {
    const char* Name;
    bool ReadOnlyMount;   // else the directory's write permission is taken away
    bool ExistingOutput;  // PIC.OBR and PIC.GRF exist (writable, but on a read-only mount)
    Runner By;
    bool OutputFirst;  // the existing output is refused before the directory is tried
  };
  const Case cases[] = {
      {"no write permission, in-process", false, false, Runner::kInProcessAsUser, false},
      {"no write permission, existing output, binary", false, true, Runner::kBinaryAsUser, false},
      {"read-only mount, existing output, binary", true, true, Runner::kBinary, true},
      {"read-only mount, in-process", true, false, Runner::kInProcess, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.ReadOnlyMount && geteuid() != 0) {
      std::printf("skipped \"%s\": a read-only bind mount needs root\n", c.Name);
      continue;
    }
    test_support::TempDir dir;
    chmod(dir.Path().c_str(), 0755);
    const std::string art = dir.MakeDir("art");
    dir.Write("art/PIC.BMP", kPicture);
    std::vector<std::string> before = {"PIC.BMP"};
    if (c.ExistingOutput) {
      dir.Write("art/PIC.OBR", kPrecious);
      dir.Write("art/PIC.GRF", kPrecious);
      chmod(dir.File("art/PIC.OBR").c_str(), 0666);
      chmod(dir.File("art/PIC.GRF").c_str(), 0666);
      before = {"PIC.BMP", "PIC.GRF", "PIC.OBR"};
    }
    bool mounted = false;
    if (c.ReadOnlyMount) {
      if (mount(art.c_str(), art.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "cannot bind-mount here: " << strerror(errno);
      }
      mounted = true;
      if (mount(nullptr, art.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        umount(art.c_str());
        GTEST_SKIP() << "cannot make a mount read-only here: " << strerror(errno);
      }
    } else {
      ASSERT_EQ(chmod(art.c_str(), 0555), 0);
    }
    const RunResult obr = RunBy(c.By, dir.Path(), {"art/PIC.BMP"});
    const RunResult grf = RunBy(c.By, dir.Path(), {"art/PIC.BMP", "G"});
    const std::vector<std::string> listing = ListDir(art);
    const Bytes old_obr = dir.Read("art/PIC.OBR");
    const Bytes old_grf = dir.Read("art/PIC.GRF");
    if (mounted) {
      umount(art.c_str());
    } else {
      chmod(art.c_str(), 0755);
    }
    for (const RunResult* r : {&obr, &grf}) {
      const std::string output = r == &obr ? "art/PIC.OBR" : "art/PIC.GRF";
      EXPECT_EQ(r->ExitCode, 1);
      EXPECT_EQ(r->Out, kRefusal);
      EXPECT_EQ(r->Err, c.OutputFirst ? "converter: art/PIC.BMP: the output " + output +
                                            " exists and cannot be replaced: Permission denied\n"
                                      : "converter: art/PIC.BMP: cannot create the output " +
                                            output + ": the directory art must be writable\n");
    }
    EXPECT_EQ(listing, before);
    if (c.ExistingOutput) {
      EXPECT_EQ(old_obr, kPrecious);
      EXPECT_EQ(old_grf, kPrecious);
    }
  }
}

}  // namespace
}  // namespace converter_test
