// SPDX-License-Identifier: GPL-3.0-or-later
// The file catalogue: what BuildCatalogue lists of a directory and in which order, its 512 slots,
// and, on the scripted host, how the listing made at start-up drives what the viewer shows.
#include "app/catalogue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "app/app_state.h"
#include "decoding/image_store.h"
#include "viewer_fixtures.h"

namespace viewer_test {
namespace {

namespace k = test_support::keys;

std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (uint16_t i = 0; i < app::State.Catalogue.EntryCount; ++i) names.push_back(app::EntryText(i));
  return names;
}

std::vector<std::string> Catalogue(const std::string& base) {
  decoding::SetBaseDirectory(base);
  app::BuildCatalogue();
  return Names();
}

TEST(CatalogueTest, ListsTheSixExtensionsInTableOrderAndSearchOrderWithin) {
  TempDir dir;
  for (const char* name :
       {"a.scr", "B.dat", "c.PCK", "c.TAB", "d.obr", "e.grf", "f.spk", "g.DAT", "paleta1.pal",
        "notes.txt", "x.DATA", "SCR", ".hidden.DAT", "verylongname1.DAT"}) {
    dir.Write(name, "x");
  }
  dir.MakeDir("DIR.DAT");
  // The search returns names in case-insensitive order; the case stays as found; a long name
  // keeps its first 12 characters.
  const std::vector<std::string> expected = {"B.dat", "g.DAT", "verylongname", "f.spk",
                                             "c.PCK", "d.obr", "e.grf",        "a.scr"};
  EXPECT_EQ(Catalogue(dir.Path()), expected);
  EXPECT_EQ(Catalogue(dir.Path() + "/"), expected);  // a trailing separator changes nothing
  EXPECT_EQ(app::State.Catalogue.CurrentEntry, 0);
  EXPECT_EQ(app::State.Catalogue.LoadedEntry, app::kNoEntry);
}

TEST(CatalogueTest, EmptyOrMissingDirectoryGivesAnEmptyCatalogue) {
  TempDir dir;
  dir.Write("readme.txt", "x");
  for (const std::string& base : {dir.Path(), dir.Path() + "/missing"}) {
    SCOPED_TRACE(base);
    app::State.Catalogue.EntryCount = 7;  // left over from a previous build
    app::State.Catalogue.CurrentEntry = 3;
    app::State.Catalogue.LoadedEntry = 2;
    EXPECT_TRUE(Catalogue(base).empty());
    EXPECT_EQ(app::State.Catalogue.CurrentEntry, 0);
    EXPECT_EQ(app::State.Catalogue.LoadedEntry, app::kNoEntry);
  }
}

TEST(CatalogueTest, StopsAt512Names) {
  TempDir dir;
  for (int i = 0; i < 520; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.DAT", i);
    dir.Write(name, "");
  }
  dir.Write("Z.SCR", "");
  std::vector<std::string> names = Catalogue(dir.Path());
  ASSERT_EQ(names.size(), 512u);
  EXPECT_EQ(names.front(), "F000.DAT");
  EXPECT_EQ(names.back(), "F511.DAT");
  EXPECT_EQ(app::EntryText(512), "");  // past the last slot in use
}

class CatalogueRunTest : public ViewerTest {};

TEST_F(CatalogueRunTest, ListingIsMadeOnceAtStartUp) {
  pics.Write("A.SCR", Scr(1));
  pics.Write("B.SCR", Scr(2));
  pics.Write("verylongname1.SCR", Scr(3));  // listed as "verylongname", which cannot load
  RunSetup setup = ScriptFor({k::kDown, k::kDown, k::kEsc});
  setup.OnKeyWait = [this](size_t index) {
    if (index != 0) return;
    pics.Write("AA.SCR", Scr(4));                 // created after start-up: not listed
    std::filesystem::remove(pics.File("B.SCR"));  // listed, now gone: fails to load
  };
  ViewerRun run = Start(setup);
  EXPECT_EQ(Names(), (std::vector<std::string>{"A.SCR", "B.SCR", "verylongname"}));
  ASSERT_EQ(run.Shots.size(), 3u);
  EXPECT_EQ(run.Shots[0].Video, FilledScreen(1));
  EXPECT_EQ(run.Shots[1].Video, FilledScreen(255));
  EXPECT_EQ(run.Shots[2].Video, FilledScreen(255));
}

TEST_F(CatalogueRunTest, EmptyCatalogueDrawsNothingAndReadsNoTimer) {
  pics.Write("P.TAB", Bytes{0, 0});
  pics.MakeDir("SUB.DAT");
  pics.Write(".hidden.SCR", Scr(1));
  ViewerRun run = Start(ScriptFor({k::kDown, k::kEsc}));
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(app::State.Catalogue.EntryCount, 0);
  EXPECT_EQ(CountAccesses(run.Trace, 0, run.Trace.size(), 0x43, true), 0);
  ASSERT_EQ(run.Shots.size(), 2u);
  EXPECT_EQ(run.Shots[0].Video, FilledScreen(0));  // the screen as mode 13h left it
  EXPECT_EQ(run.Shots[0].Dac, Dac1());
  // The one DAC index write is the first palette file's: no fade ran.
  EXPECT_EQ(IndexWrites(run.Trace, 0, run.Trace.size()).size(), 1u);
}

}  // namespace
}  // namespace viewer_test
