// SPDX-License-Identifier: GPL-3.0-or-later
// The refusals that keep a user's work, each by its reason line and exit code, and each leaving
// every file on disk as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "toolkit/file_listing.h"
#include "toolkit/toolkit_fixture.h"

namespace toolkit_test {
namespace {

namespace fs = std::filesystem;

TEST(Refusals, EachByItsReasonAndExitCode) {
  struct Case {
    const char* What;
    std::string Setup;  // shell commands in the working directory, after the export
    std::string Args;
    int Code;
    std::string Err;
  };
  // Pillow sets pixel (0, 0) of an exported PNG to index 9.
  const auto edit = [](const std::string& png) {
    return "/usr/bin/python3 -c \"from PIL import Image\nim = Image.open('" + png +
           "'); im.load()\nim.putpixel((0, 0), 9)\nim.save('" + png + "')\"";
  };
  const Case cases[] = {
      {"a gap in a PCK folder", "cp out/MANY.PCK.d/001.png out/MANY.PCK.d/301.png",
       "import -o game out", 2,
       "dosgfx: out/MANY.PCK.d/300.png: is missing, yet 301.png follows: pictures added after its "
       "last picture 299.png are numbered on without a gap\n"},
      {"a game file changed on both sides",
       edit("out/SUN.SCR.png") + " && printf x >> game/SUN.SCR", "import -o game out", 3,
       "dosgfx: game/SUN.SCR: changed since the export (its SHA-256 is not the one "
       "out/SUN.SCR.json recorded), and 1 of its pictures changed too: not imported; --force "
       "imports them over it\n"},
      {"a PCK's TAB changed while its pictures changed",
       edit("out/MANY.PCK.d/001.png") + " && printf x >> game/MANY.TAB", "import -o game out", 3,
       "dosgfx: game/MANY.PCK: its TAB game/MANY.TAB changed since the export (its SHA-256 is not "
       "the one out/MANY.PCK.json recorded), and 1 of its pictures changed too: not imported; "
       "--force imports them over it\n"},
      {"a sidecar without digests, its PNG edited",
       edit("out/SUN.SCR.png") +
           " && sed -i -e 's/\"version\": 2/\"version\": 1/' -e '/sha256/d' out/SUN.SCR.json",
       "import -o game out", 3,
       "dosgfx: game/SUN.SCR: may have changed since the export: out/SUN.SCR.json records no "
       "SHA-256 of it (an export of an older dosgfx), and 1 of its pictures changed too: not "
       "imported; --force imports them over it\n"},
      {"a sheet onto one of its inputs", "true", "sheet -o game/SUN.SCR game", 3,
       "dosgfx: game/SUN.SCR: is the input game/SUN.SCR itself\n"},
      // A write-protected output is refused too (WritingRules.AWriteProtectedOutputIsKept): that
      // case runs as another user, since these runs may be root's, whom no mode bit stops.
      {"an edited PNG that export would replace",
       edit("out/SUN.SCR.png") + " && printf x >> game/SUN.SCR", "export -o out game", 3,
       "dosgfx: out/SUN.SCR.png: its bytes are not the ones out/SUN.SCR.json recorded (edited "
       "since the export): not replaced; --force replaces it\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    test_support::TempDir generated, work;
    WriteEveryKind(generated);
    fs::copy(generated.Path(), work.File("game"));
    ASSERT_EQ(Dosgfx(work.Path(), "export -o out game").Code, 0);
    ASSERT_EQ(std::system(("cd '" + work.Path() + "' && " + c.Setup).c_str()), 0);
    const auto before = Listing(work.Path());
    const RunResult r = Dosgfx(work.Path(), c.Args);
    EXPECT_EQ(r.Code, c.Code);
    EXPECT_EQ(r.Err, c.Err);
    // Nothing of the refused file was written (the others are unchanged here anyway).
    EXPECT_TRUE(Listing(work.Path()) == before);
  }
}

}  // namespace
}  // namespace toolkit_test
