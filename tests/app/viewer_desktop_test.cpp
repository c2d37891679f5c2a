// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's desktop side on the scripted host: what it tells the desktop it shows, the reload
// the desktop asks for (files changed, joined and left, the page kept), a dropped file or
// directory.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>

#include "app/app_state.h"
#include "app/catalogue.h"
#include "decoding/image_store.h"
#include "pc/desktop.h"
#include "pc/vga_dac.h"
#include "viewer_fixtures.h"

namespace viewer_test {
namespace {

using test_support::keys::kDown;
using test_support::keys::kEsc;
using test_support::keys::kPlus;
using test_support::keys::kRight;
using test_support::keys::kSpace;
using Palette = pc::ShownPalette;

std::vector<std::string> CatalogueNames() {
  std::vector<std::string> names;
  for (uint16_t i = 0; i < app::State.Catalogue.EntryCount; ++i) names.push_back(app::EntryText(i));
  return names;
}

// Replaces `name` in `dir` as an import does: a new file written beside it, then renamed over it,
// so that a descriptor held on the old file still reads the old bytes. Where the system refuses
// to rename over a file that another handle holds (Windows under Wine), the file is written in
// place instead.
void ReplaceByRename(const TempDir& dir, const std::string& name, const Bytes& bytes) {
  dir.Write(".new", bytes);
  std::error_code error;
  std::filesystem::rename(dir.File(".new"), dir.File(name), error);
  if (error) {
    std::filesystem::remove(dir.File(".new"));
    dir.Write(name, bytes);
  }
}

void ReplacePck(const TempDir& dir, const std::string& stem, int count) {
  const Pck p = PckSprites(count);
  ReplaceByRename(dir, stem + ".TAB", p.Tab);
  ReplaceByRename(dir, stem + ".PCK", p.File);
}

// The cells of page `page` of a PCK of `count` sprites.
std::vector<Cell> PageCells(int count, int page) {
  std::vector<Cell> cells;
  for (int i = page * 60; i < count && i < page * 60 + 60; ++i) {
    cells.push_back({i, (i % 60) % 10, (i % 60) / 10});
  }
  return cells;
}

struct ShownCase {
  const char* Name;
  uint16_t Page, PageCount;
  Palette Colours;
  bool Loads;
};

void ExpectShown(const pc::ShownState& shown, const std::string& directory, const ShownCase& c) {
  EXPECT_TRUE(shown.Reported);
  EXPECT_EQ(shown.Directory, directory);
  EXPECT_EQ(shown.Name, c.Name);
  EXPECT_EQ(shown.Page, c.Page);
  EXPECT_EQ(shown.PageCount, c.PageCount);
  EXPECT_EQ(static_cast<int>(shown.Palette), static_cast<int>(c.Colours));
  EXPECT_EQ(shown.Loads, c.Loads);
}

// F310: the file, the page of a sprite page layout, where the colours come from (the palette file
// read last, a picture's own palette until a palette file replaces it) and the failure screen.
TEST_F(ViewerTest, TellsTheDesktopWhatTheScreenShows) {
  WritePck(pics, "B", "PCK", 61);
  pics.Write("C.OBR", Obr(10, 10, 3));
  pics.Write("D.GRF", Grf(10, 10, 4));
  pics.Write("E.SCR", Scr(9));
  pics.Write("Z.SCR", "short");
  ViewerRun run = Start(ScriptFor({kRight, kSpace, kDown, kDown, kSpace, kDown, kDown, kEsc}));
  EXPECT_EQ(run.ExitCode, 0);
  const ShownCase expected[] = {
      {"B.PCK", 1, 2, Palette::File1, true}, {"B.PCK", 2, 2, Palette::File1, true},
      {"B.PCK", 2, 2, Palette::File2, true}, {"C.OBR", 0, 0, Palette::File2, true},
      {"D.GRF", 0, 0, Palette::Own, true},   {"D.GRF", 0, 0, Palette::File1, true},
      {"E.SCR", 0, 0, Palette::File1, true}, {"Z.SCR", 0, 0, Palette::File1, false},
  };
  ASSERT_EQ(run.Waits.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    ExpectShown(run.Waits[i].Shown, pics.Path(), expected[i]);
  }
  EXPECT_EQ(run.Waits.back().Reloads, 0u);  // nothing reloads unless the desktop asks
}

TEST_F(ViewerTest, TellsTheDesktopOfAnEmptyCatalogueAndOfTheVgaColours) {
  std::filesystem::remove(work.File("paleta1.pal"));
  std::filesystem::remove(work.File("paleta2.pal"));
  ViewerRun run = Start(ScriptFor({kEsc}));
  ASSERT_EQ(run.Waits.size(), 1u);
  ExpectShown(run.Waits[0].Shown, pics.Path(), {"", 0, 0, Palette::VgaColours, true});
  pics.Write("A.SCR", Scr(7));
  run = Start(ScriptFor({kSpace, kEsc}));
  ASSERT_EQ(run.Waits.size(), 2u);
  ExpectShown(run.Waits[1].Shown, pics.Path(), {"A.SCR", 0, 0, Palette::VgaColours, true});
}

// F311, F312: a reload reads the directory again and the file shown afresh from disk (not from the
// descriptor the loader held), and keeps its page.
TEST_F(ViewerTest, AReloadShowsTheDirectoryAndTheFileAsTheyAreNow) {
  WritePck(pics, "B", "PCK", 61);
  pics.Write("A.SCR", Scr(7));
  pics.Write("C.SCR", Scr(8));
  RunSetup setup = ScriptFor({kRight, kDown, kDown, kDown, kEsc});
  setup.Args = {pics.File("B.PCK")};
  setup.Reloads = {{1, ""}};
  setup.OnKeyWait = [&](size_t keys) {
    if (keys != 1 || pc::ReloadsRun() != 0) return;
    ReplacePck(pics, "B", 70);
    pics.Write("A2.SCR", Scr(5));
    std::filesystem::remove(pics.File("C.SCR"));
  };
  ViewerRun run = Start(setup);
  EXPECT_EQ(run.ExitCode, 0);
  ASSERT_EQ(run.Waits.size(), 6u);  // the reload's own key wait is the third
  EXPECT_EQ(run.Shots[1].Video, PageScreen(PageCells(61, 1)));
  EXPECT_EQ(run.Waits[2].Reloads, 1u);
  EXPECT_EQ(run.Waits[2].CurrentPage, 1);
  EXPECT_EQ(run.Shots[2].Video, PageScreen(PageCells(70, 1)));
  ExpectShown(run.Waits[2].Shown, pics.Path(), {"B.PCK", 2, 2, Palette::File1, true});
  EXPECT_EQ(run.Shots[2].Dac, Dac1());
  EXPECT_EQ(run.Shots[3].Video, FilledScreen(7));
  EXPECT_EQ(run.Shots[4].Video, FilledScreen(5));  // A2.SCR joined after A.SCR
  EXPECT_EQ(run.Waits[5].Shown.Name, "A2.SCR");    // C.SCR left: Down on the last entry
  EXPECT_EQ(CatalogueNames(), (std::vector<std::string>{"B.PCK", "A.SCR", "A2.SCR"}));
}

// F312: where the file shown is after a reload, and what it shows there.
TEST_F(ViewerTest, AReloadFindsTheFileShownElseTheEntryAtItsPlace) {
  const struct {
    const char* Name;
    const char* Start;  // the file parameter
    std::vector<uint16_t> Keys;
    std::function<void(const TempDir&)> Change;
    const char* Shown;  // "" for an empty catalogue
    uint8_t Page;
    uint16_t FirstRow;
    std::array<uint8_t, 64000> Screen;
  } cases[] = {
      {"a page the file no longer has",
       "B.PCK",
       {kRight},
       [](const TempDir& d) { ReplacePck(d, "B", 30); },
       "B.PCK",
       0,
       0,
       PageScreen(PageCells(30, 0))},
      {"the file shown was removed",
       "C.SCR",
       {},
       [](const TempDir& d) { std::filesystem::remove(d.File("C.SCR")); },
       "D.SCR",
       0,
       0,
       FilledScreen(9)},
      {"the last file was removed",
       "D.SCR",
       {},
       [](const TempDir& d) { std::filesystem::remove(d.File("D.SCR")); },
       "C.SCR",
       0,
       0,
       FilledScreen(8)},
      {"the catalogue is empty now",
       "C.SCR",
       {},
       [](const TempDir& d) {
         for (const char* n : {"B.PCK", "B.TAB", "C.SCR", "D.SCR", "T.DAT"})
           std::filesystem::remove(d.File(n));
       },
       "",
       0,
       0,
       FilledScreen(255)},
      {"a tall picture keeps its row",
       "T.DAT",
       {kPlus, kPlus, kPlus},
       [](const TempDir& d) { ReplaceByRename(d, "T.DAT", Dat(210)); },
       "T.DAT",
       0,
       3,
       [] {
         std::array<uint8_t, 64000> s;
         for (int y = 0; y < 200; ++y)
           for (int x = 0; x < 320; ++x) s[y * 320 + x] = x < 32 ? uint8_t(y + 3) : 255;
         return s;
       }()},
      {"a row the picture no longer has",
       "T.DAT",
       {kPlus, kPlus, kPlus},
       [](const TempDir& d) { ReplaceByRename(d, "T.DAT", Dat(202)); },
       "T.DAT",
       0,
       0,
       [] {
         std::array<uint8_t, 64000> s;
         for (int y = 0; y < 200; ++y)
           for (int x = 0; x < 320; ++x) s[y * 320 + x] = x < 32 ? uint8_t(y) : 255;
         return s;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    WritePck(dir, "B", "PCK", 61);
    dir.Write("C.SCR", Scr(8));
    dir.Write("D.SCR", Scr(9));
    dir.Write("T.DAT", Dat(300));
    std::vector<uint16_t> keys = c.Keys;
    keys.push_back(kEsc);
    RunSetup setup = ScriptFor(keys);
    setup.Args = {dir.File(c.Start)};
    setup.Reloads = {{c.Keys.size(), ""}};
    setup.OnKeyWait = [&](size_t count) {
      if (count == c.Keys.size() && pc::ReloadsRun() == 0) c.Change(dir);
    };
    ViewerRun run = Start(setup);
    ASSERT_EQ(run.Waits.size(), c.Keys.size() + 2);
    const KeyWait& after = run.Waits.back();
    EXPECT_EQ(after.Reloads, 1u);
    EXPECT_EQ(after.Shown.Name, c.Shown);
    EXPECT_EQ(after.CurrentPage, c.Page);
    EXPECT_EQ(after.FirstRow, c.FirstRow);
    EXPECT_EQ(run.Shots.back().Video, c.Screen);
  }
}

// F312: the palette file read last is read again, and a picture's own palette comes back with it.
TEST_F(ViewerTest, AReloadReadsThePaletteFileAgain) {
  pics.Write("A.SCR", Scr(7));
  pics.Write("G.GRF", Grf(10, 10, 4));
  for (const bool grf : {false, true}) {
    SCOPED_TRACE(grf ? "a GRF shown" : "an SCR shown");
    WritePaletteFiles(work);
    RunSetup setup = ScriptFor({kEsc});
    setup.Args = {pics.File(grf ? "G.GRF" : "A.SCR")};
    setup.Reloads = {{0, ""}};
    setup.OnKeyWait = [&](size_t) {
      if (pc::ReloadsRun() == 0) work.Write("paleta1.pal", JascPal(Palette2Entry));
    };
    ViewerRun run = Start(setup);
    ASSERT_EQ(run.Waits.size(), 2u);
    EXPECT_EQ(run.Shots[1].Dac, grf ? DacGrf() : Dac2());
    EXPECT_EQ(static_cast<int>(run.Waits[1].Shown.Palette),
              static_cast<int>(grf ? Palette::Own : Palette::File1));
  }
}

// F313: a dropped file is viewed as the file parameter is; a dropped directory from its first
// entry.
TEST_F(ViewerTest, ADroppedFileOrDirectoryIsViewedAsTheFileParameter) {
  pics.Write("A.SCR", Scr(7));
  TempDir other;
  other.Write("X.SCR", Scr(3));
  other.Write("Y.SCR", Scr(4));
  const struct {
    const char* Name;
    std::string Dropped;
    std::string Directory;
    const char* Shown;
    uint8_t Colour;
  } cases[] = {
      {"a file", other.File("Y.SCR"), other.Path(), "Y.SCR", 4},
      {"a name in another case", other.File("x.scr"), other.Path(), "X.SCR", 3},
      {"a directory", other.Path(), other.Path(), "X.SCR", 3},
      {"a path of nothing", other.File("none"), other.File("none"), "", 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    RunSetup setup = ScriptFor({kDown, kEsc});
    setup.Reloads = {{0, c.Dropped}};
    ViewerRun run = Start(setup);
    ASSERT_EQ(run.Waits.size(), 3u);
    EXPECT_EQ(run.Waits[1].Shown.Directory, c.Directory);
    EXPECT_EQ(run.Waits[1].Shown.Name, c.Shown);
    EXPECT_EQ(run.Shots[1].Video, FilledScreen(c.Colour));
  }
}

// A reload asked for during a page change (here: between two reads of the load) waits for the
// program's next key wait.
TEST_F(ViewerTest, AReloadWaitsForTheKeyWait) {
  pics.Write("A.SCR", Scr(7));
  std::vector<uint64_t> reloads_seen_while_busy;
  host.SetOnBusy([&] {
    if (!pc::ReloadPending() && pc::ReloadsRun() == 0) pc::RequestReload();
    reloads_seen_while_busy.push_back(pc::ReloadsRun());
  });
  ViewerRun run = Start(ScriptFor({kEsc}));
  host.SetOnBusy(nullptr);
  ASSERT_EQ(run.Waits.size(), 1u);
  EXPECT_EQ(run.Waits[0].Reloads, 1u);
  ASSERT_GE(reloads_seen_while_busy.size(), 2u);
  EXPECT_EQ(reloads_seen_while_busy[0], 0u);  // the first load went on to its end
  EXPECT_EQ(run.Shots[0].Video, FilledScreen(7));
}

}  // namespace
}  // namespace viewer_test
