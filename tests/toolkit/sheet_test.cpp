// SPDX-License-Identifier: GPL-3.0-or-later
// dosgfx sheet: every cell is exactly the screen the viewer shows when that file is the first it
// opens (the real viewer run on the scripted host, Right for each further PCK page), colours its
// DAC widened as in screenshots, in catalogue order, with the name strip below.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "pc/vga.h"
#include "support/png_inspect.h"
#include "support/scripted_host.h"
#include "toolkit/toolkit_fixture.h"

namespace toolkit_test {
namespace {

namespace k = test_support::keys;

// The screens the viewer shows for `name` (and its TAB) alone in a directory, `pages` of them.
std::vector<test_support::ScreenShot> ViewerScreens(const test_support::TempDir& from,
                                                    const std::string& work,
                                                    const std::string& name, int pages) {
  // The viewer is to open this file first, so the directory holds nothing else but its TAB.
  test_support::TempDir alone;
  alone.Write(name, from.Read(name));
  // The TAB shares the name up to the first dot: MANY.PCK goes with MANY.TAB. Files that have none
  // are copied alone.
  const std::string tab = name.substr(0, name.find('.')) + ".TAB";
  if (std::filesystem::exists(from.File(tab))) alone.Write(tab, from.Read(tab));
  test_support::ScriptedHost host;
  // Five pages take four Rights and then Esc, which makes five waits for a key and so five
  // screens. pages must be at least 1: with 0 the cast would turn -1 into a huge size.
  std::vector<uint16_t> keys(static_cast<size_t>(pages - 1), k::kRight);
  keys.push_back(k::kEsc);
  host.SetScript(keys);
  test_support::ViewerRunOptions options;
  options.Args = {alone.Path(), "/v"};
  // The same directory that dosgfx sheet runs in, so that both find the same paleta1.pal there.
  options.WorkingDirectory = work;
  EXPECT_EQ(test_support::RunViewerOnHost(host, options), 0);
  std::vector<test_support::ScreenShot> shots = host.KeyWaitShots();
  // The viewer runs inside the test's own process, so its state is reset before the next file is
  // shown. The screens have been taken from the host by then.
  app::ResetProgramState();
  return shots;
}

TEST(DosgfxSheet, EveryCellIsTheViewersScreen) {
  test_support::TempDir pics, work;
  WriteEveryKind(pics);
  // Takes away the files that the list of expected cells does not name, so that the count and
  // order of cells are known.
  for (const char* extra : {"FLOOR.DAT", "DETBLOB.DAT", "INTERWIN.DAT", "ICONS.DAT", "TAC01.SCR",
                            "EMPTY.SPK", "PIC.OBR"}) {
    std::filesystem::remove(pics.File(extra));
  }
  // Two bytes are too few to load. The file still gets a cell, which must match what the viewer
  // shows when it fails on the same file.
  pics.Write("BROKEN.OBR", Bytes{0, 10});
  work.Write("paleta1.pal", JascPalette(PaletteValues()));
  // Catalogue order: SPK, PCK, OBR, GRF, SCR; the PCK has 300 entries, so five pages.
  struct Expected {
    std::string Name;
    int Pages;
  };
  const std::vector<Expected> files = {
      {"ART.SPK", 1}, {"MANY.PCK", 5}, {"BROKEN.OBR", 1}, {"PIC.GRF", 1}, {"SUN.SCR", 1}};

  // Four columns put the nine cells in rows of 4, 4 and 1, so that both a full row and a partly
  // empty one are checked.
  const RunResult run = Dosgfx(work.Path(), "sheet --columns 4 -o s.png '" + pics.Path() + "'");
  EXPECT_EQ(run.Code, 2);  // BROKEN.OBR fails to load
  // One bad file costs one line on standard error, and the sheet is written all the same.
  EXPECT_EQ(Lines(run.Err).size(), 1u) << run.Err;
  const test_support::PngFile sheet = test_support::InspectPngFile(work.File("s.png"));
  ASSERT_TRUE(sheet.Ok) << sheet.Error;
  // True colour without alpha: three bytes a pixel, which the offsets below count on.
  EXPECT_EQ(sheet.ColourType, 2);
  EXPECT_EQ(sheet.BitDepth, 8);
  ASSERT_EQ(sheet.Width, 4u * 320);
  // A cell is 212 pixels high: 200 of screen and 12 of name strip. Nine cells at four a row round
  // up to three rows.
  ASSERT_EQ(sheet.Height, 3u * 212);  // 9 cells, 4 a row

  size_t cell = 0;
  for (const Expected& f : files) {
    const std::vector<test_support::ScreenShot> shots =
        ViewerScreens(pics, work.Path(), f.Name, f.Pages);
    ASSERT_EQ(shots.size(), static_cast<size_t>(f.Pages)) << f.Name;
    for (const test_support::ScreenShot& shot : shots) {
      SCOPED_TRACE(f.Name + " cell " + std::to_string(cell));
      // Cell 5, for example, is the second of the second row: x0 = 320, y0 = 212.
      const size_t x0 = (cell % 4) * 320, y0 = (cell / 4) * 212;
      // Differences are counted and checked once, so a wrong cell gives one failure and not up to
      // 192,000.
      size_t differing = 0;
      for (size_t y = 0; y < 200; ++y) {
        for (size_t x = 0; x < 320; ++x) {
          // The captured screen has one byte a pixel, an index into the DAC as it stood at that
          // moment, so each screen is compared in its own colours.
          const uint8_t index = shot.Video[y * 320 + x];
          const uint8_t* got = &sheet.Pixels[((y0 + y) * sheet.Width + x0 + x) * 3];
          for (int c = 0; c < 3; ++c) {
            // The DAC holds 6-bit values, while the PNG has 8-bit ones; they are widened before
            // they are compared.
            if (got[c] != pc::Dac6To8(shot.Dac[3 * index + c])) ++differing;
          }
        }
      }
      EXPECT_EQ(differing, 0u);
      // The strip: black with some white (the name) and nothing else.
      size_t white = 0, other = 0;
      for (size_t y = 200; y < 212; ++y) {
        for (size_t x = 0; x < 320; ++x) {
          const uint8_t* p = &sheet.Pixels[((y0 + y) * sheet.Width + x0 + x) * 3];
          const bool is_white = p[0] == 255 && p[1] == 255 && p[2] == 255;
          const bool is_black = p[0] == 0 && p[1] == 0 && p[2] == 0;
          white += is_white;
          other += !is_white && !is_black;
        }
      }
      // A loose lower bound, since names differ in length: it shows that something was drawn, not
      // which letters.
      EXPECT_GT(white, 20u);
      EXPECT_EQ(other, 0u);
      ++cell;
    }
  }
  // 1 + 5 + 1 + 1 + 1: no file was skipped by the loops above.
  EXPECT_EQ(cell, 9u);
  // The cells past the last one are black.
  for (size_t y = 2 * 212; y < 3 * 212; ++y) {
    // The last row holds only cell 8, in its first column, so the empty part starts at x = 320 and
    // runs through the strip's lines too.
    for (size_t x = 320; x < 4 * 320; ++x) {
      const uint8_t* p = &sheet.Pixels[(y * sheet.Width + x) * 3];
      // The three bytes joined by OR are 0 only when each of them is 0.
      ASSERT_EQ(p[0] | p[1] | p[2], 0) << x << "," << y;
    }
  }
}

TEST(DosgfxSheet, NothingToShowIsAnInputFailure) {
  test_support::TempDir empty;
  const RunResult run = Dosgfx(empty.Path(), "sheet .");
  EXPECT_EQ(run.Code, 2);
  EXPECT_EQ(run.Err, "dosgfx: .: no graphics file to show\n");
  // The command names no output, so this looks for a sheet under the name sheet.png.
  EXPECT_FALSE(std::filesystem::exists(empty.File("sheet.png")));
}

// Distinct small pictures P000.OBR ... in `dir`.
void WritePictures(const test_support::TempDir& dir, int count) {
  for (int i = 0; i < count; ++i) {
    char name[16];
    // Three digits keep the names in number order, and within eight letters and a dot's ending, up
    // to P999.
    std::snprintf(name, sizeof name, "P%03d.OBR", i);
    // The four bytes in front give 20 by 10, which matches the 200 pixel bytes. 7 * i is cut to a
    // byte, but since 7 is odd no value comes twice in the first 256 pictures.
    dir.Write(name, Concat({{0, 20, 0, 10}, Ramp(200, static_cast<uint8_t>(7 * i))}));
  }
}

// Rows first_row .. first_row + rows - 1 of a sheet's RGB pixels.
std::vector<uint8_t> SheetRows(const test_support::PngFile& png, size_t first_row, size_t rows) {
  // Three bytes a pixel, so this is for true-colour sheets only. The rows asked for must lie
  // inside the picture; nothing here checks that.
  const size_t stride = size_t{png.Width} * 3;
  return std::vector<uint8_t>(png.Pixels.begin() + static_cast<long>(first_row * stride),
                              png.Pixels.begin() + static_cast<long>((first_row + rows) * stride));
}

TEST(DosgfxSheet, NeverWritesOverAFileItReads) {
  test_support::TempDir dir;
  dir.Write("SUN.SCR", Ramp(64000, 3));
  // The picture's TAB is written along with it; both count as inputs when the PCK is shown.
  WritePck(dir, "MANY.PCK", 70);
  dir.Write("paleta1.pal", JascPalette(PaletteValues()));
  dir.Write("own.pal", JascPalette(PaletteValues()));
  std::filesystem::create_symlink("SUN.SCR", dir.File("LINK.png"));
  // Both links end in .png and look like harmless outputs. Only a look at the file behind the name
  // shows that it is SUN.SCR.
  std::filesystem::create_hard_link(dir.File("SUN.SCR"), dir.File("HARD.png"));
  dir.Write("s-002.png", "not a picture");
  struct Case {
    const char* Args;
    const char* Refusal;
  };
  // The cases name an input as output in different ways: outright, in other letter case, through a
  // link, and as a file that is read without standing on the command line, such as the TAB or
  // paleta1.pal.
  for (const Case& c : {
           Case{"-o SUN.SCR SUN.SCR", "dosgfx: SUN.SCR: is the input SUN.SCR itself"},
           Case{"-o sun.scr SUN.SCR", "dosgfx: sun.scr: is the input SUN.SCR itself"},
           Case{"-o LINK.png SUN.SCR", "dosgfx: LINK.png: is the input SUN.SCR itself"},
           Case{"-o HARD.png SUN.SCR", "dosgfx: HARD.png: is the input SUN.SCR itself"},
           Case{"-o MANY.TAB MANY.PCK", "dosgfx: MANY.TAB: is the input ./MANY.TAB itself"},
           Case{"-o paleta1.pal SUN.SCR", "dosgfx: paleta1.pal: is the input paleta1.pal itself"},
           Case{"-o own.pal --palette own.pal SUN.SCR",
                "dosgfx: own.pal: is the input own.pal itself"},
           // A page that is an input is refused when its turn comes (the first page is written).
           Case{"--rows 1 --columns 1 -o s.png SUN.SCR s-002.png",
                "dosgfx: s-002.png: is the input s-002.png itself"},
       }) {
    SCOPED_TRACE(c.Args);
    // Read anew for each case, so that a file harmed by one case is blamed on that case and not on
    // the ones after it.
    const std::vector<uint8_t> sun = dir.Read("SUN.SCR"), tab = dir.Read("MANY.TAB"),
                               palette = dir.Read("paleta1.pal"), page = dir.Read("s-002.png");
    const RunResult run = Dosgfx(dir.Path(), std::string("sheet ") + c.Args);
    EXPECT_EQ(run.Code, 3);
    // The line end after the reason makes sure that nothing follows it. Other lines may stand
    // beside it.
    EXPECT_NE(run.Err.find(std::string(c.Refusal) + "\n"), std::string::npos) << run.Err;
    EXPECT_EQ(dir.Read("SUN.SCR"), sun);
    EXPECT_EQ(dir.Read("MANY.TAB"), tab);
    EXPECT_EQ(dir.Read("paleta1.pal"), palette);
    EXPECT_EQ(dir.Read("s-002.png"), page);
    // Comparing bytes would not show a link replaced by a new file, since SUN.SCR behind it would
    // be unchanged.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("LINK.png")));
  }
}

TEST(DosgfxSheet, RowsMakePagesOfTheSheetInOrder) {
  test_support::TempDir dir;
  WritePictures(dir, 5);
  // The same five pictures on one sheet, three rows of two columns, are the measure for the pages.
  // The PNG files written here are no pictures to show, so later runs on the directory still find
  // five.
  ASSERT_EQ(Dosgfx(dir.Path(), "sheet --columns 2 -o whole.png .").Code, 0);
  const RunResult run = Dosgfx(dir.Path(), "sheet --columns 2 --rows 2 -o page.png .");
  EXPECT_EQ(run.Code, 0) << run.Err;
  EXPECT_EQ(run.Out, "page-001.png to page-002.png: 5 cells in 2 pages of up to 2 rows\n");
  // With --rows the name given is only a pattern for the numbered names; no file of that very name
  // may appear.
  EXPECT_FALSE(std::filesystem::exists(dir.File("page.png")));
  const test_support::PngFile whole = test_support::InspectPngFile(dir.File("whole.png"));
  const test_support::PngFile first = test_support::InspectPngFile(dir.File("page-001.png"));
  const test_support::PngFile second = test_support::InspectPngFile(dir.File("page-002.png"));
  // The pixels are cut up by row below, so a sheet that could not be read has to end the test
  // here.
  ASSERT_TRUE(whole.Ok && first.Ok && second.Ok);
  ASSERT_EQ(whole.Width, 640u);
  ASSERT_EQ(whole.Height, 3u * 212);
  EXPECT_EQ(first.Width, 640u);
  EXPECT_EQ(first.Height, 2u * 212);
  EXPECT_EQ(second.Width, 640u);  // the columns of the sheet, though one cell is left
  EXPECT_EQ(second.Height, 212u);
  EXPECT_TRUE(first.Pixels == SheetRows(whole, 0, 2 * 212));
  // The pages joined give the whole sheet: rows 0 to 423 are on the first, 424 to 635 on the
  // second.
  EXPECT_TRUE(second.Pixels == SheetRows(whole, 2 * 212, 212));

  // One page is still a numbered page.
  const RunResult one = Dosgfx(dir.Path(), "sheet --rows 5 -o one.png .");
  EXPECT_EQ(one.Out, "one-001.png: 5 cells in 1 page of up to 5 rows\n");
  EXPECT_TRUE(std::filesystem::exists(dir.File("one-001.png")));
}

TEST(DosgfxSheet, ASheetTallerThan16384PixelsIsSplitIntoPages) {
  test_support::TempDir tall, taller;
  WritePictures(tall, 77);
  // One row more makes 78 * 212 = 16,536, over the limit of 16,384. The first 77 pictures are the
  // same in both directories, which lets the sheets be compared below.
  WritePictures(taller, 78);
  // 77 rows of 212 pixels are 16,324: one picture.
  const RunResult fits = Dosgfx(tall.Path(), "sheet --columns 1 -o s.png .");
  EXPECT_EQ(fits.Code, 0) << fits.Err;
  EXPECT_EQ(fits.Out, "s.png: 77 cells, 77 rows\n");
  const test_support::PngFile one = test_support::InspectPngFile(tall.File("s.png"));
  EXPECT_EQ(one.Height, 77u * 212);

  const RunResult split = Dosgfx(taller.Path(), "sheet --columns 1 -o s.png .");
  EXPECT_EQ(split.Code, 0) << split.Err;
  EXPECT_EQ(split.Out,
            "s-001.png to s-002.png: 78 cells in 2 pages of up to 77 rows: in one picture it "
            "would be 16,536 pixels tall, more than 16,384\n");
  EXPECT_FALSE(std::filesystem::exists(taller.File("s.png")));
  const test_support::PngFile first = test_support::InspectPngFile(taller.File("s-001.png"));
  const test_support::PngFile second = test_support::InspectPngFile(taller.File("s-002.png"));
  // A page takes as many whole rows as fit, 77, and the last picture goes alone onto the second.
  EXPECT_EQ(first.Height, 77u * 212);
  EXPECT_EQ(second.Height, 212u);
  // The same files give the same cells, wherever the page breaks.
  EXPECT_TRUE(first.Pixels == one.Pixels);

  // Standard output takes one page: the same bytes as the file, or a refusal with nothing out.
  const RunResult piped = Dosgfx(tall.Path(), "sheet --columns 1 -o - .");
  EXPECT_EQ(piped.Code, 0);
  const std::vector<uint8_t> file = tall.Read("s.png");
  // Standard output must carry the PNG and nothing else: a summary line mixed in would spoil the
  // picture for whatever reads the pipe.
  EXPECT_TRUE(piped.Out == std::string(file.begin(), file.end()));
  const RunResult refused = Dosgfx(taller.Path(), "sheet --columns 1 -o - .");
  EXPECT_EQ(refused.Code, 3);
  // The refusal comes before the first byte, so a reader never gets the start of a picture that is
  // not finished.
  EXPECT_EQ(refused.Out, "");
  EXPECT_EQ(refused.Err,
            "dosgfx: standard output: the sheet is taller than 16,384 pixels; standard output "
            "takes one page of 77 rows: give -o NAME.png for pages\n");
}

}  // namespace
}  // namespace toolkit_test
