// SPDX-License-Identifier: GPL-3.0-or-later
// What the toolkit may replace, and how a PCK and its TAB are written: a write-protected file is
// kept (as the converter keeps it); a TAB that another PCK reads is replaced only when named with
// --tab; pair writes into one directory take turns under its lock, so that a PCK and its TAB are
// always from one run; export's -o gets the true reason when it cannot be a directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "png/png_write.h"
#include "toolkit/toolkit_fixture.h"

namespace toolkit_test {
namespace {

// An indexed PNG of w x h whose every pixel is `index`.
void WritePng(const test_support::TempDir& dir, const std::string& name, uint32_t w, uint32_t h,
              uint8_t index) {
  Bytes out, palette(768, 0);
  png::Sink sink;
  sink.Bytes = &out;
  std::string error;
  const Bytes pixels(size_t{w} * h, index);
  ASSERT_TRUE(png::WriteIndexed(sink, pixels.data(), w, h, palette.data(), -1, &error)) << error;
  dir.Write(name, out);
  // The game's palette beside them, the PNGs' own, so that import keeps their indices.
  dir.Write("paleta1.pal", JascPalette(std::vector<uint8_t>(palette.begin(), palette.end())));
}

int ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Starts dosgfx ARGS in `cwd` (as "nobody" when we are root, so that permissions apply), standard
// output and error into files beside; the process id.
pid_t Start(const std::string& cwd, const std::vector<std::string>& args, bool ordinary_user) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(cwd.c_str()) != 0) _exit(99);
  if (ordinary_user && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(98);
  if (!std::freopen("/dev/null", "w", stdout) || !std::freopen(".err", "a", stderr)) _exit(97);
  std::vector<const char*> argv = {"dosgfx"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  execv(DOSGFX_BINARY_DIR "/dosgfx", const_cast<char* const*>(argv.data()));
  _exit(96);
}

int Finish(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(WritingRules, AWriteProtectedOutputIsKept) {
  struct Case {
    std::vector<std::string> Args;
    std::string Protected;  // mode 0444
    std::string Failed;     // the failure line's name
  };
  for (const Case& c : {
           Case{{"import", "-o", "SUN.SCR", "sun.png"}, "SUN.SCR", "SUN.SCR"},
           Case{{"import", "-o", "R.PCK", "s.png"}, "R.TAB", "R.TAB"},
           Case{{"import", "-o", "R.PCK", "s.png"}, "R.PCK", "R.PCK"},
           // --force: no sidecar records that PNG, so export keeps it without.
           Case{
               {"export", "--force", "-o", "out", "SUN.SCR"}, "out/SUN.SCR.png", "out/SUN.SCR.png"},
       }) {
    SCOPED_TRACE(c.Protected);
    test_support::TempDir dir;
    WritePng(dir, "sun.png", 320, 200, 7);
    WritePng(dir, "s.png", 31, 4, 7);
    dir.Write("SUN.SCR", Ramp(64000, 1));
    dir.Write("out/SUN.SCR.png", "not a picture");
    WritePck(dir, "R.PCK", 3);
    // "nobody" may write the directories and the files, but for the protected one.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
    ASSERT_EQ(chmod(dir.File("out").c_str(), 0777), 0);
    for (const char* name : {"SUN.SCR", "out/SUN.SCR.png", "R.PCK", "R.TAB"}) {
      ASSERT_EQ(chmod(dir.File(name).c_str(), 0666), 0);
    }
    ASSERT_EQ(chmod(dir.File(c.Protected).c_str(), 0444), 0);
    const Bytes pck = dir.Read("R.PCK"), tab = dir.Read("R.TAB"), kept = dir.Read(c.Protected);
    EXPECT_EQ(Finish(Start(dir.Path(), c.Args, true)), 3);
    EXPECT_EQ(ReadText(dir.File(".err")),
              "dosgfx: " + c.Failed + ": exists and cannot be replaced: Permission denied\n");
    EXPECT_EQ(dir.Read(c.Protected), kept);
    EXPECT_EQ(ModeOf(dir.File(c.Protected)), 0444);
    EXPECT_EQ(dir.Read("R.PCK"), pck);  // neither of a pair is written
    EXPECT_EQ(dir.Read("R.TAB"), tab);
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
      EXPECT_EQ(entry.path().filename().string().rfind(".dosgfx", 0), std::string::npos);
    }
    // A writable one is replaced, as before.
    ASSERT_EQ(chmod(dir.File(c.Protected).c_str(), 0666), 0);
    std::remove(dir.File(".err").c_str());
    EXPECT_EQ(Finish(Start(dir.Path(), c.Args, true)), 0) << ReadText(dir.File(".err"));
    EXPECT_NE(dir.Read(c.Protected), kept);
  }
}

TEST(WritingRules, ATabThatAnotherPckReadsIsReplacedOnlyWhenNamed) {
  struct Case {
    const char* Name;
    std::string Args;
    int Code;
    std::string Err;      // the first line of standard error
    bool OtherKept;       // the other PCK's TAB is unchanged (and it still loads all sprites)
    std::string Written;  // the PCK written, empty: none
  };
  const std::string refused_robots =
      "dosgfx: ROBOTS.TAB: is the TAB of ROBOTS.PCK as well, which would lose its sprites: "
      "name it with --tab ROBOTS.TAB to replace it";
  const std::string refused_x =
      "dosgfx: X.TAB: is the TAB of X.PCK as well, which would lose its sprites: name it with "
      "--tab X.TAB to replace it";
  for (const Case& c : {
           Case{"another name", "-o ROBOTS.2.PCK s.png", 3, refused_robots, true, ""},
           Case{"another case", "-o x.pck s.png", 3, refused_x, true, ""},
           Case{"named", "-o ROBOTS.2.PCK --tab ROBOTS.TAB s.png", 0, "", false, "ROBOTS.2.PCK"},
           Case{"named in another case", "-o x.pck --tab x.tab s.png", 0, "", false, "x.pck"},
           Case{"the wrong name", "-o ROBOTS.2.PCK --tab OTHER.TAB s.png", 1,
                "dosgfx: import: OTHER.TAB: is not the TAB that the viewer reads for ROBOTS.2.PCK, "
                "ROBOTS.TAB",
                true, ""},
           Case{"its own TAB", "-o ROBOTS.PCK s.png", 0, "", false, "ROBOTS.PCK"},
           Case{"a TAB of no other PCK", "-o NEW.PCK s.png", 0, "", true, "NEW.PCK"},
       }) {
    SCOPED_TRACE(c.Name);
    test_support::TempDir dir;
    WritePng(dir, "s.png", 31, 4, 7);
    WritePck(dir, "ROBOTS.PCK", 64);
    WritePck(dir, "X.PCK", 64);
    const Bytes robots_tab = dir.Read("ROBOTS.TAB"), x_tab = dir.Read("X.TAB");
    const RunResult run = Dosgfx(dir.Path(), "import " + c.Args);
    EXPECT_EQ(run.Code, c.Code) << run.Err;
    EXPECT_EQ(Lines(run.Err).empty() ? std::string() : Lines(run.Err)[0], c.Err);
    if (c.OtherKept) {
      EXPECT_EQ(dir.Read("ROBOTS.TAB"), robots_tab);
      EXPECT_EQ(dir.Read("X.TAB"), x_tab);
      for (const char* pck : {"ROBOTS.PCK", "X.PCK"}) {
        ASSERT_NE(ViewerLoad(dir.Path(), pck, decoding::kAllSprites), decoding::kLoadFailed);
        EXPECT_EQ(decoding::Store.SpriteCount, 64) << pck;
      }
    }
    for (const char* name : {"ROBOTS.2.PCK", "x.pck", "NEW.PCK"}) {
      EXPECT_EQ(!dir.Read(name).empty(), c.Written == name) << name;
    }
    if (!c.Written.empty()) {
      ASSERT_NE(ViewerLoad(dir.Path(), c.Written, decoding::kAllSprites), decoding::kLoadFailed);
      EXPECT_EQ(decoding::Store.SpriteCount, 1);
    }
  }
}

// The lock as the README describes it: whoever holds an exclusive flock on .dosgfx.lock in the
// directory keeps every pair write there waiting.
TEST(WritingRules, PairWritesWaitForTheDirectoryLock) {
  test_support::TempDir dir;
  WritePng(dir, "s.png", 31, 4, 7);
  const std::string lock_path = dir.File(".dosgfx.lock");
  const int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  const pid_t pid = Start(dir.Path(), {"import", "-o", "P.PCK", "s.png"}, false);
  usleep(400 * 1000);
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the import did not wait for the lock";
  EXPECT_TRUE(dir.Read("P.PCK").empty());
  EXPECT_TRUE(dir.Read("P.TAB").empty());
  // Let go as a holder does: the file goes first, then the lock.
  ASSERT_EQ(unlink(lock_path.c_str()), 0);
  close(fd);
  EXPECT_EQ(Finish(pid), 0) << ReadText(dir.File(".err"));
  EXPECT_EQ(dir.Read("P.TAB").size(), 2u);
  EXPECT_EQ(access(lock_path.c_str(), F_OK), -1) << "the lock file is left behind";
}

// Many runs writing one PCK at once, half with 64 sprites and half with one: after each round the
// PCK and the TAB are the two files of one run.
TEST(WritingRules, ConcurrentImportsOfOnePckLeaveAMatchingPair) {
  test_support::TempDir dir;
  std::vector<std::string> big = {"import", "-o", "P.PCK"};
  for (int i = 0; i < 64; ++i) {
    std::string name = std::to_string(i);  // (built up: GCC 12 at -O3 misreads "s" + temporary)
    name.insert(0, 1, 's');
    name += ".png";
    WritePng(dir, name, 31, static_cast<uint32_t>(1 + i % 5), static_cast<uint8_t>(i));
    big.push_back(name);
  }
  WritePng(dir, "one.png", 31, 4, 7);
  const std::vector<std::string> one = {"import", "-o", "P.PCK", "one.png"};
  ASSERT_EQ(Finish(Start(dir.Path(), big, false)), 0);
  const Bytes big_pck = dir.Read("P.PCK"), big_tab = dir.Read("P.TAB");
  ASSERT_EQ(Finish(Start(dir.Path(), one, false)), 0);
  const Bytes one_pck = dir.Read("P.PCK"), one_tab = dir.Read("P.TAB");
  ASSERT_EQ(big_tab.size(), 128u);
  int mismatched = 0;
  for (int round = 0; round < 60; ++round) {
    std::vector<pid_t> runs;
    for (int k = 0; k < 4; ++k) runs.push_back(Start(dir.Path(), k % 2 == 0 ? big : one, false));
    for (pid_t pid : runs) EXPECT_EQ(Finish(pid), 0) << ReadText(dir.File(".err"));
    const Bytes pck = dir.Read("P.PCK"), tab = dir.Read("P.TAB");
    const bool matching = (pck == big_pck && tab == big_tab) || (pck == one_pck && tab == one_tab);
    if (!matching) ++mismatched;
  }
  EXPECT_EQ(mismatched, 0) << "rounds whose PCK and TAB came from different runs";
  EXPECT_EQ(access(dir.File(".dosgfx.lock").c_str(), F_OK), -1);
}

TEST(WritingRules, ExportNamesWhyOutdirCannotBeADirectory) {
  test_support::TempDir dir;
  dir.Write("SUN.SCR", Ramp(64000, 3));
  dir.Write("afile", "x");
  ASSERT_EQ(symlink("nowhere", dir.File("dangling").c_str()), 0);
  struct Case {
    const char* Outdir;
    const char* Err;
  };
  for (const Case& c : {
           Case{"dangling",
                "dosgfx: dangling: is a symbolic link to nowhere, which does not exist\n"},
           Case{"afile/sub",
                "dosgfx: afile/sub: cannot be created: afile exists and is not a directory\n"},
           Case{"afile/sub/deeper",
                "dosgfx: afile/sub/deeper: cannot be created: afile exists and is not a "
                "directory\n"},
           Case{"afile", "dosgfx: afile: exists and is not a directory\n"},
       }) {
    const RunResult run = Dosgfx(dir.Path(), std::string("export -o ") + c.Outdir + " SUN.SCR");
    EXPECT_EQ(run.Code, 3) << c.Outdir;
    EXPECT_EQ(run.Err, c.Err);
  }
  EXPECT_EQ(access(dir.File("nowhere").c_str(), F_OK), -1);  // the link's target is not made
}

// An output under a name that is a file, not a directory, does not exist: the failure says that
// its directory cannot take a file, for one file, for a PCK and its TAB and for a sheet, as for a
// missing directory.
TEST(WritingRules, AnOutputUnderAFileNamesItsDirectory) {
  test_support::TempDir dir;
  dir.Write("SUN.SCR", Ramp(64000, 3));
  dir.Write("ROBOTS.PCK", ReadText(DOSGFX_SOURCE_DIR "/samples/ROBOTS.PCK"));
  dir.Write("ROBOTS.TAB", ReadText(DOSGFX_SOURCE_DIR "/samples/ROBOTS.TAB"));
  ASSERT_EQ(Dosgfx(dir.Path(), "export -o . SUN.SCR ROBOTS.PCK").Code, 0);
  dir.Write("afile", "x");
  struct Case {
    const char* Args;
    const char* Err;
  };
  for (const Case& c : {
           Case{"import -o afile/X.SCR SUN.SCR.png",
                "dosgfx: afile/X.SCR: cannot create a file in its directory: Not a directory\n"},
           Case{"import -o afile/X.PCK ROBOTS.PCK.json",
                "dosgfx: afile/X.PCK: cannot take the lock afile/.dosgfx.lock: Not a directory\n"},
           Case{"sheet -o afile/x.png SUN.SCR",
                "dosgfx: afile/x.png: cannot create a file in its directory: Not a directory\n"},
       }) {
    const RunResult run = Dosgfx(dir.Path(), c.Args);
    EXPECT_EQ(run.Code, 3) << c.Args;
    EXPECT_EQ(run.Err, c.Err);
  }
}

}  // namespace
}  // namespace toolkit_test
