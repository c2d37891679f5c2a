// SPDX-License-Identifier: GPL-3.0-or-later
// Output naming, the command line, and what happens to files that already exist: the output never
// replaces the input, an existing output survives every failure, the DOS name resolution picks the
// file that a differently cased name replaces.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "converter/conversion.h"
#include "converter/converter_harness.h"
#include "support/temp_dir.h"

namespace converter_test {
namespace {

TEST(OutputName, CutAtTheFirstDotOfTheFileNamePart) {
  struct Case {
    const char* Input;
    bool Grf;
    const char* Output;
  };
  const Case cases[] = {
      {"PIC.BMP", false, "PIC.OBR"},
      {"PIC.BMP", true, "PIC.GRF"},
      {"PIC", false, "PIC.OBR"},
      {"pic.bmp", false, "pic.OBR"},
      {"A.B.C", false, "A.OBR"},
      {"../art/pic.bmp", false, "../art/pic.OBR"},
      {"./pic.bmp", true, "./pic.GRF"},
      {"art.v2/pic", false, "art.v2/pic.OBR"},
      {"art.v2/pic.x.bmp", false, "art.v2/pic.OBR"},
      {"ART\\PIC.BMP", false, "ART\\PIC.OBR"},
      {"..\\ART\\PIC.BMP", false, "..\\ART\\PIC.OBR"},
      {"dir/.bmp", false, "dir/.OBR"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(converter::OutputNameFor(c.Input, c.Grf), c.Output) << c.Input;
  }
}

TEST(TemporaryName, HiddenBesideTheOutputAndWithinThePathLimit) {
  EXPECT_EQ(converter::TemporaryNameFor("PIC.OBR", "0"), ".PIC.OBR.0.tmp");
  EXPECT_EQ(converter::TemporaryNameFor("../art/pic.OBR", "7"), "../art/.pic.OBR.7.tmp");
  // '\' is part of a host file name: the temporary file stays in the same host directory.
  EXPECT_EQ(converter::TemporaryNameFor("ART\\PIC.OBR", "1"), ".ART\\PIC.OBR.1.tmp");
  const std::string dir(200, 'd');
  const std::string long_output = dir + "/" + std::string(50, 'n') + ".OBR";
  const std::string shorter = converter::TemporaryNameFor(long_output, "3");
  EXPECT_EQ(shorter, dir + "/.converter.3.tmp");
  EXPECT_EQ(converter::TemporaryNameFor(std::string(260, 'd') + "/P.OBR", "0"), "");
}

const Bytes kPicture = Build(Bmp{});  // 4 x 2
const Bytes kPictureObr = Obr(4, 2, Pattern(4, 2));

TEST(Naming, OutputGoesIntoTheInputsDirectory) {
  struct Case {
    const char* Cwd;  // relative to the temp dir
    const char* Input;
    const char* Mode;
    const char* Output;  // relative to the temp dir
  };
  const Case cases[] = {
      {"", "art/pic.bmp", "", "art/pic.OBR"},         {"work", "../art/pic.bmp", "", "art/pic.OBR"},
      {"work", "../art/pic.bmp", "1", "art/pic.GRF"}, {"", "art/A.B.C", "", "art/A.OBR"},
      {"", "art.v2/PIC", "", "art.v2/PIC.OBR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Input);
    test_support::TempDir dir;
    dir.MakeDir("work");
    const std::string input_rel = std::string(c.Input).substr(std::string(c.Input).rfind('/') + 1);
    const std::string input_dir = std::string(c.Output).substr(0, std::string(c.Output).rfind('/'));
    dir.Write(input_dir + "/" + input_rel, kPicture);
    std::vector<std::string> args = {c.Input};
    if (*c.Mode != '\0') args.push_back(c.Mode);
    const RunResult r = RunInProcess(dir.File(c.Cwd), args);
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Out, "");
    const Bytes expected = *c.Mode != '\0' ? Grf(4, 2, PaletteOf(256), Pattern(4, 2)) : kPictureObr;
    EXPECT_EQ(dir.Read(c.Output), expected);
    EXPECT_EQ(ListDir(dir.File(input_dir)).size(), 2u);
    EXPECT_EQ(ListDir(dir.File("work")), std::vector<std::string>{});
  }
}

TEST(CommandLine, ParametersAsTheProgramTakesThem) {
  struct Case {
    std::vector<std::string> Args;
    int ExitCode;
    const char* Out;  // exact; nullptr: starts with "Usage: converter"
    std::vector<std::string> Files;
  };
  const std::string version = std::string("converter ") + DOSGFX_VERSION + "\r\n";
  const Case cases[] = {
      {{}, 1, kRefusal, {"PIC.BMP"}},
      {{""}, 1, kRefusal, {"PIC.BMP"}},
      {{"", "x"}, 1, kRefusal, {"PIC.BMP"}},
      {{"MISSING.BMP"}, 1, kRefusal, {"PIC.BMP"}},
      {{"PIC.BMP"}, 0, "", {"PIC.BMP", "PIC.OBR"}},
      {{"PIC.BMP", ""}, 0, "", {"PIC.BMP", "PIC.OBR"}},
      {{"PIC.BMP", "obr"}, 0, "", {"PIC.BMP", "PIC.GRF"}},
      {{"PIC.BMP", "", "x"}, 0, "", {"PIC.BMP", "PIC.OBR"}},
      {{"pic.bmp"}, 0, "", {"PIC.BMP", "pic.OBR"}},  // the DOS layer finds PIC.BMP
      {{"--help"}, 0, nullptr, {"PIC.BMP"}},
      {{"-h"}, 0, nullptr, {"PIC.BMP"}},
      {{"--version"}, 0, version.c_str(), {"PIC.BMP"}},
      {{"--help", "x"}, 1, kRefusal, {"PIC.BMP"}},  // not alone: an input name
      {{"--version", "x"}, 1, kRefusal, {"PIC.BMP"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Args));
    test_support::TempDir dir;
    dir.Write("PIC.BMP", kPicture);
    const RunResult r = RunInProcess(dir.Path(), c.Args);
    EXPECT_EQ(r.ExitCode, c.ExitCode);
    if (c.Out != nullptr) {
      EXPECT_EQ(r.Out, c.Out);
    } else {
      EXPECT_EQ(r.Out.rfind("Usage: converter INPUT [MODE]\r\n", 0), 0u) << r.Out;
    }
    EXPECT_EQ(ListDir(dir.Path()), c.Files);
  }
}

TEST(ExistingFiles, OutputNamingTheInputIsRefusedAndTheInputKept) {
  struct Case {
    const char* Name;
    const char* InputName;  // the input file as stored
    const char* Argument;   // what the user types
    const char* LinkName;   // a second name of the input, or nullptr
    bool Symbolic;
  };
  const Case cases[] = {
      {"same spelling", "PIC.OBR", "PIC.OBR", nullptr, false},
      {"other case", "pic.obr", "pic.obr", nullptr, false},  // output pic.OBR finds pic.obr
      {"no extension", "PIC.OBR", "PIC.OBR.BMP", "PIC.OBR.BMP", false},
      {"hard link", "a.bmp", "a.bmp", "a.OBR", false},
      {"symbolic link", "a.bmp", "a.bmp", "a.OBR", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    test_support::TempDir dir;
    dir.Write(c.InputName, kPicture);
    if (c.LinkName != nullptr) {
      const std::string target = dir.File(c.InputName);
      const std::string link = dir.File(c.LinkName);
      ASSERT_EQ(
          c.Symbolic ? symlink(c.InputName, link.c_str()) : ::link(target.c_str(), link.c_str()),
          0);
    }
    const std::vector<std::string> before = ListDir(dir.Path());
    const RunResult r = RunInProcess(dir.Path(), {c.Argument});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Out, kRefusal);
    EXPECT_EQ(ListDir(dir.Path()), before);
    EXPECT_EQ(dir.Read(c.InputName), kPicture);
  }
}

TEST(ExistingFiles, ExistingOutputSurvivesEveryFailure) {
  const Bytes precious = {'k', 'e', 'e', 'p', ' ', 'm', 'e'};
  const Bytes cut = Bytes(kPicture.begin(), kPicture.end() - 1);
  const Bytes bad_rle = Build([] {
    Bmp b;
    b.Compression = 1;
    b.Data = Hex("09 01 00 01");  // a run past the row
    return b;
  }());
  for (const Bytes* input : {&cut, &bad_rle}) {
    for (const char* existing : {"PIC.OBR", "pic.obr"}) {
      SCOPED_TRACE(existing);
      test_support::TempDir dir;
      dir.Write("PIC.BMP", *input);
      dir.Write(existing, precious);
      const RunResult r = RunInProcess(dir.Path(), {"PIC.BMP"});
      EXPECT_EQ(r.ExitCode, 1);
      EXPECT_EQ(r.Out, kRefusal);
      EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"PIC.BMP", existing}));
      EXPECT_EQ(dir.Read(existing), precious);
    }
  }
}

TEST(ExistingFiles, SuccessReplacesTheFileTheDosLayerFinds) {
  for (const char* existing : {"PIC.OBR", "pic.obr", "Pic.Obr"}) {
    SCOPED_TRACE(existing);
    test_support::TempDir dir;
    dir.Write("PIC.BMP", kPicture);
    dir.Write(existing, "old contents of the output");
    const RunResult r = RunInProcess(dir.Path(), {"PIC.BMP"});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"PIC.BMP", existing}));
    EXPECT_EQ(dir.Read(existing), kPictureObr);
  }
}

TEST(ExistingFiles, DirectoryNamedLikeTheOutputIsLeftAlone) {
  test_support::TempDir dir;
  dir.Write("PIC.BMP", kPicture);
  dir.Write("PIC.OBR/inside", "x");
  const RunResult r = RunInProcess(dir.Path(), {"PIC.BMP"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Out, kRefusal);
  EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"PIC.BMP", "PIC.OBR"}));
  EXPECT_EQ(ListDir(dir.File("PIC.OBR")), std::vector<std::string>{"inside"});
}

TEST(ExistingFiles, TakenTemporaryNamesAreSkippedNotTouched) {
  test_support::TempDir dir;
  dir.Write("PIC.BMP", kPicture);
  dir.Write(".PIC.OBR.0.tmp", "someone else's");
  dir.Write(".PIC.OBR.1.tmp", "someone else's too");
  const RunResult r = RunInProcess(dir.Path(), {"PIC.BMP"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(ListDir(dir.Path()),
            (std::vector<std::string>{".PIC.OBR.0.tmp", ".PIC.OBR.1.tmp", "PIC.BMP", "PIC.OBR"}));
  const std::string kept = "someone else's";
  EXPECT_EQ(dir.Read(".PIC.OBR.0.tmp"), Bytes(kept.begin(), kept.end()));
  EXPECT_EQ(dir.Read("PIC.OBR"), kPictureObr);
}

// Access rules hold for the user who runs the converter; root passes them all, so as root the real
// binary runs as "nobody" for these cases.
RunResult RunAsOrdinaryUser(const std::string& dir, const std::vector<std::string>& args) {
  if (geteuid() != 0) return RunInProcess(dir, args);
  return RunBinary(dir, args, [] {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(125);
  });
}

TEST(ExistingFiles, UnwritableDirectoryIsRefusedCleanly) {
  test_support::TempDir dir;
  chmod(dir.Path().c_str(), 0755);
  dir.Write("art/PIC.BMP", kPicture);
  ASSERT_EQ(chmod(dir.File("art").c_str(), 0555), 0);
  const RunResult r = RunAsOrdinaryUser(dir.Path(), {"art/PIC.BMP"});
  chmod(dir.File("art").c_str(), 0755);
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Out, kRefusal);
  EXPECT_EQ(ListDir(dir.File("art")), std::vector<std::string>{"PIC.BMP"});
}

// A write-protected output is not replaced, although the directory would allow a rename over it.
TEST(ExistingFiles, WriteProtectedOutputIsNotReplaced) {
  test_support::TempDir dir;
  chmod(dir.Path().c_str(), 0777);
  dir.Write("PIC.BMP", kPicture);
  dir.Write("PIC.OBR", "protected");
  ASSERT_EQ(chmod(dir.File("PIC.OBR").c_str(), 0444), 0);
  const RunResult r = RunAsOrdinaryUser(dir.Path(), {"PIC.BMP"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Out, kRefusal);
  EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"PIC.BMP", "PIC.OBR"}));
  const std::string kept = "protected";
  EXPECT_EQ(dir.Read("PIC.OBR"), Bytes(kept.begin(), kept.end()));
}

}  // namespace
}  // namespace converter_test
