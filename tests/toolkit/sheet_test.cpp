// SPDX-License-Identifier: GPL-3.0-or-later
// dosgfx sheet: every cell is exactly the screen the viewer shows when that file is the first it
// opens (the real viewer run on the scripted host, Right for each further PCK page), colours its
// DAC widened as in screenshots, in catalogue order, with the name strip below.
#include <gtest/gtest.h>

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
  test_support::TempDir alone;
  alone.Write(name, from.Read(name));
  const std::string tab = name.substr(0, name.find('.')) + ".TAB";
  if (std::filesystem::exists(from.File(tab))) alone.Write(tab, from.Read(tab));
  test_support::ScriptedHost host;
  std::vector<uint16_t> keys(static_cast<size_t>(pages - 1), k::kRight);
  keys.push_back(k::kEsc);
  host.SetScript(keys);
  test_support::ViewerRunOptions options;
  options.Args = {alone.Path(), "/v"};
  options.WorkingDirectory = work;
  EXPECT_EQ(test_support::RunViewerOnHost(host, options), 0);
  std::vector<test_support::ScreenShot> shots = host.KeyWaitShots();
  app::ResetProgramState();
  return shots;
}

TEST(DosgfxSheet, EveryCellIsTheViewersScreen) {
  test_support::TempDir pics, work;
  WriteEveryKind(pics);
  for (const char* extra : {"FLOOR.DAT", "DETBLOB.DAT", "INTERWIN.DAT", "ICONS.DAT", "TAC01.SCR",
                            "EMPTY.SPK", "PIC.OBR"}) {
    std::filesystem::remove(pics.File(extra));
  }
  pics.Write("BROKEN.OBR", Bytes{0, 10});
  work.Write("paleta1.pal", JascPalette(PaletteValues()));
  // Catalogue order: SPK, PCK, OBR, GRF, SCR; the PCK has 300 entries, so five pages.
  struct Expected {
    std::string Name;
    int Pages;
  };
  const std::vector<Expected> files = {
      {"ART.SPK", 1}, {"MANY.PCK", 5}, {"BROKEN.OBR", 1}, {"PIC.GRF", 1}, {"SUN.SCR", 1}};

  const RunResult run = Dosgfx(work.Path(), "sheet --columns 4 -o s.png '" + pics.Path() + "'");
  EXPECT_EQ(run.Code, 2);  // BROKEN.OBR fails to load
  EXPECT_EQ(Lines(run.Err).size(), 1u) << run.Err;
  const test_support::PngFile sheet = test_support::InspectPngFile(work.File("s.png"));
  ASSERT_TRUE(sheet.Ok) << sheet.Error;
  EXPECT_EQ(sheet.ColourType, 2);
  EXPECT_EQ(sheet.BitDepth, 8);
  ASSERT_EQ(sheet.Width, 4u * 320);
  ASSERT_EQ(sheet.Height, 3u * 212);  // 9 cells, 4 a row

  size_t cell = 0;
  for (const Expected& f : files) {
    const std::vector<test_support::ScreenShot> shots =
        ViewerScreens(pics, work.Path(), f.Name, f.Pages);
    ASSERT_EQ(shots.size(), static_cast<size_t>(f.Pages)) << f.Name;
    for (const test_support::ScreenShot& shot : shots) {
      SCOPED_TRACE(f.Name + " cell " + std::to_string(cell));
      const size_t x0 = (cell % 4) * 320, y0 = (cell / 4) * 212;
      size_t differing = 0;
      for (size_t y = 0; y < 200; ++y) {
        for (size_t x = 0; x < 320; ++x) {
          const uint8_t index = shot.Video[y * 320 + x];
          const uint8_t* got = &sheet.Pixels[((y0 + y) * sheet.Width + x0 + x) * 3];
          for (int c = 0; c < 3; ++c) {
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
      EXPECT_GT(white, 20u);
      EXPECT_EQ(other, 0u);
      ++cell;
    }
  }
  EXPECT_EQ(cell, 9u);
  // The cells past the last one are black.
  for (size_t y = 2 * 212; y < 3 * 212; ++y) {
    for (size_t x = 320; x < 4 * 320; ++x) {
      const uint8_t* p = &sheet.Pixels[(y * sheet.Width + x) * 3];
      ASSERT_EQ(p[0] | p[1] | p[2], 0) << x << "," << y;
    }
  }
}

TEST(DosgfxSheet, NothingToShowIsAnInputFailure) {
  test_support::TempDir empty;
  const RunResult run = Dosgfx(empty.Path(), "sheet .");
  EXPECT_EQ(run.Code, 2);
  EXPECT_EQ(run.Err, "dosgfx: .: no graphics file to show\n");
  EXPECT_FALSE(std::filesystem::exists(empty.File("sheet.png")));
}

}  // namespace
}  // namespace toolkit_test
