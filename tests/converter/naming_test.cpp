// SPDX-License-Identifier: GPL-3.0-or-later
// Output naming, the command line, and what happens to files that already exist: the output never
// replaces the input, an existing output survives every failure, the DOS name resolution picks the
// file that a differently cased name replaces.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "converter/conversion.h"
#include "converter/converter_harness.h"
#include "support/temp_dir.h"

namespace converter_test {
namespace {

// The cut looks only at the part after the last separator, '/' or '\', so the dot in a directory
// such as art.v2 does not count. "art.v2/pic.x.bmp" keeps "art.v2/pic" and gains ".OBR". A name
// that starts with its dot keeps nothing before it: "dir/.bmp" gives "dir/.OBR". The extension is
// upper case even when the input is lower case.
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

// The full form puts a dot before the output's file name and a dot, the tag and ".tmp" after it.
// If that passes 255 characters, a short fixed name takes the place of the output's name; if even
// this does not fit, the result is empty.
TEST(TemporaryName, HiddenBesideTheOutputAndWithinThePathLimit) {
  EXPECT_EQ(converter::TemporaryNameFor("PIC.OBR", "0"), ".PIC.OBR.0.tmp");
  EXPECT_EQ(converter::TemporaryNameFor("../art/pic.OBR", "7"), "../art/.pic.OBR.7.tmp");
  // '\' is part of a host file name: the temporary file stays in the same host directory.
  EXPECT_EQ(converter::TemporaryNameFor("ART\\PIC.OBR", "1"), ".ART\\PIC.OBR.1.tmp");
  const std::string dir(200, 'd');
  // 200 + 1 + 54 = 255 characters, so the output itself just fits. The full temporary form would
  // add 7 more and reach 262, while the short form comes to 200 + 1 + 16 = 217.
  const std::string long_output = dir + "/" + std::string(50, 'n') + ".OBR";
  const std::string shorter = converter::TemporaryNameFor(long_output, "3");
  EXPECT_EQ(shorter, dir + "/.converter.3.tmp");
  // The directory alone is past the limit, so no name can be built, and the empty string tells the
  // caller so.
  EXPECT_EQ(converter::TemporaryNameFor(std::string(260, 'd') + "/P.OBR", "0"), "");
}

// Shared by the tests below: a small valid input and the exact bytes that its conversion without a
// mode must give.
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
    // The file name after the last slash, as it must be stored for the run to find it.
    const std::string input_rel = std::string(c.Input).substr(std::string(c.Input).rfind('/') + 1);
    // Taken from Output, not Input, because Input is relative to Cwd: "../art/pic.bmp" typed in
    // "work" has its output at "art/pic.OBR", which gives the directory "art" under the temp dir.
    const std::string input_dir = std::string(c.Output).substr(0, std::string(c.Output).rfind('/'));
    dir.Write(input_dir + "/" + input_rel, kPicture);
    std::vector<std::string> args = {c.Input};
    // An empty Mode here means that no second argument is passed at all; the command line test
    // covers an argument that is present but empty.
    if (*c.Mode != '\0') args.push_back(c.Mode);
    const RunResult r = RunInProcess(dir.File(c.Cwd), args);
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Out, "");
    const Bytes expected = *c.Mode != '\0' ? Grf(4, 2, PaletteOf(256), Pattern(4, 2)) : kPictureObr;
    EXPECT_EQ(dir.Read(c.Output), expected);
    // Exactly the input and the output: a temporary file left behind would make a third entry.
    EXPECT_EQ(ListDir(dir.File(input_dir)).size(), 2u);
    // "work" exists in each case and stays empty, also when the run starts there, so nothing is
    // written to the current directory by mistake.
    EXPECT_EQ(ListDir(dir.File("work")), std::vector<std::string>{});
  }
}

// The mode counts only as empty or not empty: "" gives an OBR, while any text tried here, even
// "obr", gives a GRF. A third parameter changes nothing. The options work only as the sole
// parameter. The file list shows that refusals and options create no output.
TEST(CommandLine, ParametersAsTheProgramTakesThem) {
  struct Case {
    std::vector<std::string> Args;
    int ExitCode;
    const char* Out;  // exact; nullptr: starts with "Usage: converter"
    std::vector<std::string> Files;
  };
  // Kept in a named variable because the table stores its c_str(), which must stay valid until the
  // loop ends.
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
      // rfind with position 0 can match only at the start, so this checks the first line and
      // leaves the rest of the help text free to change.
      EXPECT_EQ(r.Out.rfind("Usage: converter INPUT [MODE]\r\n", 0), 0u) << r.Out;
    }
    EXPECT_EQ(ListDir(dir.Path()), c.Files);
  }
}

// The check must go by the file and not by its spelling. In the "no extension" case the input
// PIC.OBR.BMP is cut at its first dot to PIC.OBR, which is a second name of the same file; writing
// the output there would destroy the picture being read.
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
      // The symbolic link holds the bare input name, which resolves in the link's own directory,
      // while the hard link needs the full path. The :: is needed because the local string named
      // link hides the function.
      ASSERT_EQ(
          c.Symbolic ? symlink(c.InputName, link.c_str()) : ::link(target.c_str(), link.c_str()),
          0);
    }
    // Taken after the link is made, so that the comparison covers both names of the input.
    const std::vector<std::string> before = ListDir(dir.Path());
    const RunResult r = RunInProcess(dir.Path(), {c.Argument});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Out, kRefusal);
    EXPECT_EQ(ListDir(dir.Path()), before);
    // The listing shows only names; reading the input back shows that its contents were not
    // overwritten.
    EXPECT_EQ(dir.Read(c.InputName), kPicture);
  }
}

TEST(ExistingFiles, ExistingOutputSurvivesEveryFailure) {
  const Bytes precious = {'k', 'e', 'e', 'p', ' ', 'm', 'e'};
  // One byte short of the full file, so the pixel data ends too early.
  const Bytes cut = Bytes(kPicture.begin(), kPicture.end() - 1);
  const Bytes bad_rle = Build([] {
    Bmp b;
    b.Compression = 1;
    // A run of 9 pixels in a row that is only 4 wide.
    b.Data = Hex("09 01 00 01");  // a run past the row
    return b;
  }());
  for (const Bytes* input : {&cut, &bad_rle}) {
    // Both spellings lead to the same output file in the DOS layer, so the file has to survive
    // under either.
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

// The new picture goes into the file that is already there and keeps its spelling: with "pic.obr"
// present, the output PIC.OBR is stored as "pic.obr", and no second file appears beside it.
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
  // Makes PIC.OBR a directory with a file in it, so that the check below can tell whether its
  // contents were disturbed.
  dir.Write("PIC.OBR/inside", "x");
  const RunResult r = RunInProcess(dir.Path(), {"PIC.BMP"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Out, kRefusal);
  EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"PIC.BMP", "PIC.OBR"}));
  EXPECT_EQ(ListDir(dir.File("PIC.OBR")), std::vector<std::string>{"inside"});
}

// The temporary names tagged 0 and 1 belong to somebody else. The run has to find a free name,
// complete, and remove only its own temporary file.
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

// Leftovers of killed runs under the names earlier versions used (numbered from 0) and under
// random ones never stop a run and are never touched: the random part is tried afresh.
TEST(ExistingFiles, ThousandLeftoverTemporaryFilesDoNotStopARun) {
  test_support::TempDir dir;
  dir.Write("a.bmp", kPicture);
  // Starts with the two names that remain besides the leftovers: the input, and the one output
  // that all the runs share.
  std::vector<std::string> expected = {"a.OBR", "a.bmp"};
  for (int i = 0; i < 1000; ++i) {
    const std::string name = ".a.OBR." + std::to_string(i) + ".tmp";
    // Each leftover holds its own name as contents, so a file that was overwritten can be told
    // from one left alone.
    dir.Write(name, name);
    expected.push_back(name);
  }
  // The listing is in byte order, not in number order: ".a.OBR.10.tmp" comes before
  // ".a.OBR.2.tmp".
  std::sort(expected.begin(), expected.end());
  // The first run creates a.OBR and the other 19 replace it; every one needs a free temporary name
  // among the thousand leftovers.
  for (int run = 0; run < 20; ++run) {
    const RunResult r = RunInProcess(dir.Path(), {"a.bmp"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
  }
  EXPECT_EQ(ListDir(dir.Path()), expected);
  const std::string last = ".a.OBR.999.tmp";
  EXPECT_EQ(dir.Read(last), Bytes(last.begin(), last.end()));
  EXPECT_EQ(dir.Read("a.OBR"), kPictureObr);
}

// Every path under `dir`, relative to it, sorted.
std::vector<std::string> Tree(const std::string& dir) {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    paths.push_back(std::filesystem::relative(entry.path(), dir).string());
  }
  // The directory iterator promises no order, so without sorting two snapshots of an unchanged
  // tree could differ.
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Every refusal that is not about the BMP's bytes (those are in the conversion table) and not
// about a full disk or an unwritable directory (the fault tests): standard output as ever, the
// reason line on standard error, and nothing created or changed.
TEST(Reasons, EveryRefusalOfNamesAndFilesSaysWhy) {
  // A path of 255 characters that names a BMP, and the same path one character longer.
  const std::string dir255 = std::string(120, 'x');
  // 120 + 1 + 134 = 255 characters. The length is split over a directory and a file so that each
  // part stays within the host's own limit for one name.
  const std::string path255 = dir255 + "/" + std::string(134, 'y');
  // 252 + 4 = 256: the input name of 252 characters is accepted, and only the added extension goes
  // past the limit.
  const std::string output256 = std::string(252, 'N') + ".OBR";
  // With "/P.BMP" or "/P.OBR" the path has 246 characters, which is allowed but leaves 9. The two
  // extra dots and "tmp" with its dot take 6 of these, which leaves 3 for the tag.
  const std::string deep = std::string(240, 'd');
  struct Case {
    const char* Name;
    // Creates the files that the case needs; nullptr where the empty directory will do.
    std::function<void(const test_support::TempDir&)> Setup;
    std::vector<std::string> Args;
    std::string Err;
    bool AsOrdinaryUser = false;  // permissions must apply (as root: the binary as "nobody")
  };
  const auto picture = [](const std::string& name) {
    // Captures the name by value: the setup runs long after the string passed to picture, often a
    // temporary, is gone.
    return [name](const test_support::TempDir& d) { d.Write(name, kPicture); };
  };
  const Case cases[] = {
      {"no parameter", nullptr, {}, "no input file named; usage: converter INPUT [MODE]"},
      {"empty parameter", nullptr, {"", "g"}, "no input file named; usage: converter INPUT [MODE]"},
      {"missing input",
       nullptr,
       {"MISSING.BMP"},
       "MISSING.BMP: cannot be read: No such file or directory"},
      {"unreadable input",
       [](const test_support::TempDir& d) {
         d.Write("PIC.BMP", kPicture);
         // Mode 0 stops an ordinary user but not root, hence the flag at the end of this case.
         chmod(d.File("PIC.BMP").c_str(), 0);
       },
       {"PIC.BMP"},
       "PIC.BMP: cannot be read: Permission denied",
       true},
      // The DOS layer opens regular files only.
      {"a directory as input",
       [](const test_support::TempDir& d) { d.MakeDir("DIR.BMP"); },
       {"DIR.BMP"},
       "DIR.BMP: cannot be read: Permission denied"},
      // Cut to 255 characters it would name another file, a valid BMP.
      {"input name of 256 characters",
       picture(path255),
       {path255 + "z"},
       path255 + "z: the name is longer than 255 characters"},
      {"output name of 256 characters",
       picture(std::string(252, 'N')),
       {std::string(252, 'N')},
       std::string(252, 'N') + ": the output name " + output256 + " is longer than 255 characters"},
      {"output would be the input",
       picture("PIC.OBR"),
       {"PIC.OBR"},
       "PIC.OBR: output PIC.OBR would be the input itself"},
      {"write-protected output",
       [](const test_support::TempDir& d) {
         d.Write("PIC.BMP", kPicture);
         d.Write("PIC.OBR", "protected");
         // Only the file is protected. The directory stays writable, so the refusal must come from
         // the mode of the output itself.
         chmod(d.File("PIC.OBR").c_str(), 0444);
       },
       {"PIC.BMP"},
       "PIC.BMP: the output PIC.OBR exists and cannot be replaced: Permission denied",
       true},
      {"a directory named like the output",
       [](const test_support::TempDir& d) {
         d.Write("PIC.BMP", kPicture);
         d.MakeDir("PIC.GRF");
       },
       {"PIC.BMP", "g"},
       "PIC.BMP: the output PIC.GRF exists and cannot be replaced: Permission denied"},
      {"no room for a temporary name",
       picture(deep + "/P.BMP"),
       {deep + "/P.BMP"},
       deep + "/P.BMP: the directory of the output " + deep +
           "/P.OBR leaves no room for a temporary file name within 255 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    test_support::TempDir dir;
    // Lets the ordinary user create files here; otherwise the directory could cause the refusal
    // instead of the condition under test.
    chmod(dir.Path().c_str(), 0777);
    // Calling an empty std::function would throw, so cases without a setup are skipped.
    if (c.Setup) c.Setup(dir);
    // Taken after the setup, so that it holds the case's own files and anything the run adds or
    // removes shows up as a difference.
    const std::vector<std::string> before = Tree(dir.Path());
    const RunResult r =
        c.AsOrdinaryUser ? RunAsOrdinaryUser(dir.Path(), c.Args) : RunInProcess(dir.Path(), c.Args);
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Out, kRefusal);
    EXPECT_EQ(r.Err, "converter: " + c.Err + "\n");
    EXPECT_EQ(Tree(dir.Path()), before);
  }
}

// A write-protected output is not replaced, although the directory would allow a rename over it.
TEST(ExistingFiles, WriteProtectedOutputIsNotReplaced) {
  test_support::TempDir dir;
  chmod(dir.Path().c_str(), 0777);
  dir.Write("PIC.BMP", kPicture);
  dir.Write("PIC.OBR", "protected");
  // Asserted because the test proves nothing if the output is still writable.
  ASSERT_EQ(chmod(dir.File("PIC.OBR").c_str(), 0444), 0);
  // Root could write the file in spite of its mode, so the run needs a user to whom permissions
  // apply.
  const RunResult r = RunAsOrdinaryUser(dir.Path(), {"PIC.BMP"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Out, kRefusal);
  EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"PIC.BMP", "PIC.OBR"}));
  const std::string kept = "protected";
  EXPECT_EQ(dir.Read("PIC.OBR"), Bytes(kept.begin(), kept.end()));
}

}  // namespace
}  // namespace converter_test
