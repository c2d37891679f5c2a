// SPDX-License-Identifier: GPL-3.0-or-later
// What every program's outputs look like on disk, whichever command wrote them: the mode that the
// user's umask gives a new file (0666 without the umask's bits), and the exit code of a run that
// met an input failure and an output failure (the output failure outweighs, in either order).
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "toolkit/toolkit_fixture.h"

namespace toolkit_test {
namespace {

int ModeOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

// `command` run by the shell in `cwd` under `umask`; its exit code.
int RunUnder(const std::string& cwd, const char* umask, const std::string& command) {
  const std::string line =
      "cd '" + cwd + "' && umask " + umask + " && " + command + " >/dev/null 2>&1";
  const int status = std::system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Outputs, NewFilesTakeTheModeTheUmaskGives) {
  const std::string dosgfx = "'" DOSGFX_BINARY_DIR "/dosgfx'";
  const std::string converter = "'" DOSGFX_BINARY_DIR "/converter'";
  const std::string samples = DOSGFX_SOURCE_DIR "/samples";
  struct Umask {
    const char* mask;
    int file, folder;
  };
  for (const Umask u :
       {Umask{"022", 0644, 0755}, Umask{"077", 0600, 0700}, Umask{"027", 0640, 0750}}) {
    test_support::TempDir dir;
    const std::string d = dir.Path();
    const std::string what = std::string("umask ") + u.mask;
    ASSERT_EQ(RunUnder(d, u.mask, "cp '" + samples + "'/* . 2>/dev/null; chmod 0644 *; true"), 0);
    ASSERT_EQ(RunUnder(d, u.mask, dosgfx + " export -o out SUNSET.SCR ROBOTS.PCK"), 0) << what;
    ASSERT_EQ(RunUnder(d, u.mask, dosgfx + " sheet -o out/sheet.png SUNSET.SCR ROBOT.OBR"), 0)
        << what;
    ASSERT_EQ(RunUnder(d, u.mask, dosgfx + " import -o out/BACK.SCR out/SUNSET.SCR.png"), 0)
        << what;
    ASSERT_EQ(RunUnder(d, u.mask, dosgfx + " import -o out/BACK.PCK out/ROBOTS.PCK.json"), 0)
        << what;
    ASSERT_EQ(RunUnder(d, u.mask, "mkdir conv && cp convert.bmp conv/ && chmod 0644 conv/*"), 0);
    ASSERT_EQ(RunUnder(d, u.mask, converter + " conv/convert.bmp"), 0) << what;
    // Every file and folder the programs made.
    size_t seen = 0;
    for (const char* top : {"out", "conv"}) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(d + "/" + top)) {
        if (entry.path().filename() == "convert.bmp") continue;
        ++seen;
        EXPECT_EQ(ModeOf(entry.path().string()), entry.is_directory() ? u.folder : u.file)
            << what << ": " << entry.path().string();
      }
    }
    EXPECT_GE(seen, 70u) << what;  // 2 PNGs, 2 sidecars, a folder of 64, the sheet, 3 game files
  }
}

TEST(Outputs, AnOutputFailureOutweighsAnInputFailureInEitherOrder) {
  test_support::TempDir dir;
  dir.Write("GOOD.SCR", Ramp(64000, 3));
  dir.Write("BAD.OBR", Bytes{0, 5});  // the header is cut short
  // The output of GOOD.SCR cannot be written: a directory stands in its place.
  ASSERT_EQ(mkdir((dir.Path() + "/out").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir.Path() + "/out/GOOD.SCR.png").c_str(), 0755), 0);
  for (const char* order : {"GOOD.SCR BAD.OBR", "BAD.OBR GOOD.SCR"}) {
    for (const char* jobs : {"1", "2"}) {
      const RunResult run =
          Dosgfx(dir.Path(), std::string("export -j ") + jobs + " -o out " + order);
      EXPECT_EQ(run.Code, 3) << order << " -j " << jobs << "\n" << run.Err;
      EXPECT_NE(run.Err.find("BAD.OBR"), std::string::npos) << run.Err;
      EXPECT_NE(run.Err.find("GOOD.SCR.png"), std::string::npos) << run.Err;
    }
  }
  // A sheet whose one input fails and whose output cannot be written.
  ASSERT_EQ(mkdir((dir.Path() + "/taken.png").c_str(), 0755), 0);
  for (const char* order : {"GOOD.SCR BAD.OBR", "BAD.OBR GOOD.SCR"}) {
    const RunResult run = Dosgfx(dir.Path(), std::string("sheet -o taken.png ") + order);
    EXPECT_EQ(run.Code, 3) << order << "\n" << run.Err;
  }
}

}  // namespace
}  // namespace toolkit_test
