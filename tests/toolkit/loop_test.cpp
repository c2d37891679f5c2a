// SPDX-License-Identifier: GPL-3.0-or-later
// The modder's loop from end to end on a generated game folder of every kind: export; edit PNGs
// with ImageMagick and Pillow and add two sprites to a PCK folder; import the whole folder; the
// edited files decode to the edits, the others are the very same files; export again keeps a new
// edit unless --force; a dry run of either changes nothing on disk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/png_inspect.h"
#include "toolkit/file_listing.h"
#include "toolkit/toolkit_fixture.h"

namespace toolkit_test {
namespace {

namespace fs = std::filesystem;

// Runs a shell command in `cwd`; its exit code.
int Shell(const std::string& cwd, const std::string& command) {
  const int status = std::system(("cd '" + cwd + "' && " + command).c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The sprite `selector` of the viewer's first load of `name`: its pixels.
Bytes Decoded(const std::string& dir, const std::string& name, uint16_t selector) {
  const uint16_t result = ViewerLoad(dir, name, selector);
  EXPECT_NE(result, decoding::kLoadFailed) << name;
  return result == decoding::kLoadFailed ? Bytes() : SpritePixels(result);
}

// A union of two listings, the game's and the export's, for a whole-disk comparison.
std::map<std::string, FileState> Both(const test_support::TempDir& game,
                                      const test_support::TempDir& work) {
  std::map<std::string, FileState> all;
  for (const auto& [file, state] : Listing(game.Path())) all["game/" + file] = state;
  for (const auto& [file, state] : Listing(work.File("out"))) all["out/" + file] = state;
  return all;
}

TEST(Loop, ExportEditImportAndExportAgain) {
  test_support::TempDir game, work;
  WriteEveryKind(game);
  const std::vector<uint8_t> palette = PaletteValues();
  game.Write("paleta1.pal", JascPalette(palette));
  work.Write("paleta1.pal", JascPalette(palette));  // what true colour is mapped onto
  const std::string game_dir = "'" + game.Path() + "'";

  RunResult r = Dosgfx(work.Path(), "export -o out " + game_dir);
  ASSERT_EQ(r.Code, 0) << r.Err;
  const Bytes sun = Decoded(game.Path(), "SUN.SCR", decoding::kAllSprites);
  const Bytes obr = Decoded(game.Path(), "PIC.OBR", decoding::kAllSprites);
  const Bytes sprite2 = Decoded(game.Path(), "MANY.PCK", 2);
  const auto before = Listing(game.Path());

  // ImageMagick paints a block of palette colour 77 into the screen (it writes what colour type
  // it likes); Pillow sets indices of the OBR picture and draws a new PCK sprite with the
  // export's palette and transparency; a copy of sprite 2 becomes sprite 301, by file name.
  const std::string colour = "rgb(" + std::to_string(palette[231]) + "," +
                             std::to_string(palette[232]) + "," + std::to_string(palette[233]) +
                             ")";
  ASSERT_EQ(Shell(work.Path(), "/usr/bin/convert out/SUN.SCR.png +antialias -fill '" + colour +
                                   "' -draw 'rectangle 10,20 59,49' out/SUN.SCR.png"),
            0);
  ASSERT_EQ(Shell(work.Path(), R"(/usr/bin/python3 -c "
from PIL import Image
im = Image.open('out/PIC.OBR.png'); im.load()
for x in range(5, 15):
    for y in range(2, 6):
        im.putpixel((x, y), 200)
im.save('out/PIC.OBR.png')
new = Image.new('P', (31, 20))
new.putpalette(Image.open('out/MANY.PCK.d/001.png').getpalette())
for y in range(20):
    for x in range(31):
        new.putpixel((x, y), 255 if (x + y) % 5 == 0 else (x * 7 + y * 3) % 200)
new.save('out/MANY.PCK.d/300.png', transparency=255)
")"),
            0);
  fs::copy_file(work.File("out/MANY.PCK.d/002.png"), work.File("out/MANY.PCK.d/301.png"));

  r = Dosgfx(work.Path(), "import -o " + game_dir + " out");
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  EXPECT_NE(r.Out.find(": 11 files, 3 imported, 8 unchanged, 0 refused, 0 failed\n"),
            std::string::npos)
      << r.Out;
  EXPECT_NE(r.Out.find("MANY.PCK: PCK, "), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find(" from 302 pictures (2 added)"), std::string::npos) << r.Out;

  // The edits, and nothing else changed in those pictures.
  Bytes expected = sun;
  for (int y = 20; y <= 49; ++y) {
    for (int x = 10; x <= 59; ++x) expected[320 * y + x] = 77;
  }
  EXPECT_TRUE(Decoded(game.Path(), "SUN.SCR", decoding::kAllSprites) == expected);
  expected = obr;
  for (int y = 2; y < 6; ++y) {
    for (int x = 5; x < 15; ++x) expected[50 * y + x] = 200;
  }
  EXPECT_TRUE(Decoded(game.Path(), "PIC.OBR", decoding::kAllSprites) == expected);
  expected.assign(31 * 20, 0);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 31; ++x)
      expected[31 * y + x] = (x + y) % 5 == 0 ? 255 : (x * 7 + y * 3) % 200;
  }
  EXPECT_TRUE(Decoded(game.Path(), "MANY.PCK", 300) == expected);
  EXPECT_EQ(decoding::Store.Sprites[0].TopOffset, 0);
  EXPECT_TRUE(Decoded(game.Path(), "MANY.PCK", 301) == sprite2);
  EXPECT_EQ(decoding::Store.TabEntryCount, 302);

  // The files whose PNGs were left alone are the very same files.
  const auto after = Listing(game.Path());
  for (const auto& [file, state] : before) {
    const bool edited =
        file == "SUN.SCR" || file == "PIC.OBR" || file == "MANY.PCK" || file == "MANY.TAB";
    EXPECT_EQ(after.at(file) == state, !edited) << file;
  }

  // The sidecars now record what was imported: export and import again have nothing to do.
  r = Dosgfx(work.Path(), "import -o " + game_dir + " out");
  EXPECT_NE(r.Out.find(": 11 files, 0 imported, 11 unchanged"), std::string::npos) << r.Out;
  r = Dosgfx(work.Path(), "export -o out " + game_dir);
  ASSERT_EQ(r.Code, 0) << r.Err;

  // A new edit: a dry run of import and of export changes nothing on disk; export keeps the
  // edit, and replaces it with --force.
  ASSERT_EQ(Shell(work.Path(), R"(/usr/bin/python3 -c "
from PIL import Image
im = Image.open('out/SUN.SCR.png'); im.load()
im.putpixel((0, 0), 9)
im.save('out/SUN.SCR.png')
")"),
            0);
  const auto disk = Both(game, work);
  r = Dosgfx(work.Path(), "import --dry-run -o " + game_dir + " out");
  EXPECT_EQ(r.Code, 0) << r.Err;
  EXPECT_NE(r.Out.find("SUN.SCR: would be replaced with SCR, 64,000 bytes from 1 picture"),
            std::string::npos)
      << r.Out;
  r = Dosgfx(work.Path(), "export --dry-run -o out " + game_dir);
  EXPECT_EQ(r.Code, 3);
  EXPECT_EQ(Both(game, work), disk);
  r = Dosgfx(work.Path(), "export -o out " + game_dir);
  EXPECT_EQ(r.Code, 3);
  EXPECT_EQ(r.Err,
            "dosgfx: out/SUN.SCR.png: its bytes are not the ones out/SUN.SCR.json recorded "
            "(edited since the export): not replaced; --force replaces it\n");
  EXPECT_EQ(Both(game, work), disk);
  r = Dosgfx(work.Path(), "export --force -o out " + game_dir);
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_TRUE(test_support::InspectPngFile(work.File("out/SUN.SCR.png")).Pixels ==
              Decoded(game.Path(), "SUN.SCR", decoding::kAllSprites));
  app::ResetProgramState();
}

}  // namespace
}  // namespace toolkit_test
