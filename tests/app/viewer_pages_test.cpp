// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's page view on the scripted host: PCK page layout and its name rule, the scroll of a
// tall DAT picture, the failure screen and the retry, and a picture that brings its own palette.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "decoding/image_store.h"
#include "viewer_fixtures.h"

namespace viewer_test {
namespace {

namespace k = test_support::keys;
using Screen = std::array<uint8_t, 64000>;

// Sprites first .. last of a page, in their cells.
std::vector<Cell> PageCells(int first, int last) {
  std::vector<Cell> cells;
  for (int i = first; i <= last; ++i) cells.push_back({i, (i - first) % 10, (i - first) / 10});
  return cells;
}

// A picture of width x height of one colour at the top-left corner of a colour-255 screen.
Screen PictureScreen(int width, int height, uint8_t colour) {
  Screen screen = FilledScreen(255);
  for (int y = 0; y < height && y < 200; ++y) {
    for (int x = 0; x < width && x < 320; ++x) screen[y * 320 + x] = colour;
  }
  return screen;
}

// The DAT picture of Dat(rows), shown from row `first`.
Screen DatScreen(int first) {
  Screen screen = FilledScreen(255);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 32; ++x) screen[y * 320 + x] = uint8_t(first + y);
  }
  return screen;
}

class PageViewTest : public ViewerTest {};

TEST_F(PageViewTest, PckPagesFollowTheTabCountAndTheNameRule) {
  struct Case {
    const char* Name;
    std::string Stem, Ext, TabExt;
    int Sprites;
    std::vector<Screen> Pages;  // page 0, then after each Right
    uint8_t PageCount;
  };
  const Case cases[] = {
      {"61 sprites: two pages",
       "P",
       "PCK",
       "TAB",
       61,
       {PageScreen(PageCells(0, 59)), PageScreen({{60, 0, 0}})},
       2},
      {"60 sprites: one page", "P", "PCK", "TAB", 60, {PageScreen(PageCells(0, 59))}, 1},
      {"1 sprite: one cell", "P", "PCK", "TAB", 1, {PageScreen({{0, 0, 0}})}, 1},
      {"lower-case .pck is a page", "low", "pck", "tab", 3, {PageScreen(PageCells(0, 2))}, 1},
      // Loaded as PCK by its upper-cased name, drawn as the one sprite the load returned (the
      // last).
      {"mixed-case .Pck is one picture", "MIX", "Pck", "Tab", 3, {PageScreen({{2, 0, 0}})}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    WritePck(dir, c.Stem, c.Ext, c.Sprites, c.TabExt);
    RunSetup setup = ScriptFor({k::kRight, k::kRight, k::kEsc});
    setup.Args = {dir.Path()};
    ViewerRun run = Start(setup);
    ASSERT_EQ(run.Shots.size(), 3u);
    EXPECT_EQ(run.Waits[0].FileKind, decoding::kKindPck);
    EXPECT_EQ(run.Waits[0].PageCount, c.PageCount);
    for (size_t page = 0; page < c.Pages.size(); ++page) {
      SCOPED_TRACE(testing::Message() << "page " << page);
      EXPECT_EQ(run.Waits[page].CurrentPage, page);
      EXPECT_TRUE(run.Shots[page].Video == c.Pages[page]);
    }
    // Right on the last page changes nothing.
    EXPECT_EQ(run.Shots[2].Video, run.Shots[c.Pages.size() - 1].Video);
    EXPECT_EQ(run.Waits[2].CurrentPage, c.Pages.size() - 1);
  }
}

TEST_F(PageViewTest, ScrollRedrawsFromTheStoreWithoutFadeOrReload) {
  pics.Write("T.DAT", Dat(250));
  RunSetup setup = ScriptFor({k::kPlus, k::kPlus, k::kPlus, k::kMinus, k::kEsc});
  // Once shown, the file is gone from the disk: a reload could not show it.
  setup.OnKeyWait = [this](size_t index) {
    if (index == 0) std::filesystem::remove(pics.File("T.DAT"));
  };
  ViewerRun run = Start(setup);
  ASSERT_EQ(run.Shots.size(), 5u);
  const int rows[] = {0, 1, 2, 3, 2};
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(testing::Message() << "wait " << i);
    EXPECT_EQ(run.Waits[i].FirstRow, rows[i]);
    EXPECT_TRUE(run.Shots[i].Video == DatScreen(rows[i]));
    EXPECT_EQ(run.Shots[i].Dac, Dac1());
  }
  EXPECT_EQ(decoding::Store.SpriteCount, 1);
  // No DAC access and no timer read while scrolling.
  size_t from = run.Waits[0].TraceSize, to = run.Waits[4].TraceSize;
  for (uint16_t port : {0x3C7, 0x3C8, 0x3C9, 0x43}) {
    EXPECT_EQ(CountAccesses(run.Trace, from, to, port, true), 0) << "port " << port;
  }
}

TEST_F(PageViewTest, FailedLoadShowsColour255AndIsTriedAgain) {
  // Entries: P.PCK (61 sprites), X.OBR (cut short, mended while the program runs).
  WritePck(pics, "P", "PCK", 61);
  pics.Write("X.OBR", Bytes{0, 10, 0, 10, 4, 4, 4});
  RunSetup setup = ScriptFor({k::kRight, k::kDown, k::kUp, k::kDown, k::kEsc});
  setup.OnKeyWait = [this](size_t index) {
    if (index == 3) pics.Write("X.OBR", Obr(10, 10, 4));
  };
  ViewerRun run = Start(setup);
  ASSERT_EQ(run.Waits.size(), 5u);
  struct Expect {
    Screen Video;
    uint16_t Loaded;
    uint8_t Page, Pages;
  };
  const Expect expect[] = {
      {PageScreen(PageCells(0, 59)), 0, 0, 2},
      {PageScreen({{60, 0, 0}}), 0, 1, 2},
      // The failure screen; the page and page count are kept.
      {FilledScreen(255), app::kNoEntry, 1, 2},
      // Back on the PCK entry: loaded again, from page 0.
      {PageScreen(PageCells(0, 59)), 0, 0, 2},
      // The mended file now loads.
      {PictureScreen(10, 10, 4), 1, 0, 2},
  };
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(testing::Message() << "wait " << i);
    EXPECT_TRUE(run.Shots[i].Video == expect[i].Video);
    EXPECT_EQ(run.Shots[i].Dac, Dac1());
    EXPECT_EQ(run.Waits[i].LoadedEntry, expect[i].Loaded);
    EXPECT_EQ(run.Waits[i].CurrentPage, expect[i].Page);
    EXPECT_EQ(run.Waits[i].PageCount, expect[i].Pages);
  }
  // The failure screen came with its fade (32 steps out, one index write in from black).
  EXPECT_EQ(IndexWrites(run.Trace, run.Waits[1].TraceSize, run.Waits[2].TraceSize).size(), 33u);
}

TEST_F(PageViewTest, PictureWithItsOwnPaletteGivesThePaletteFileBackBeforeTheNextLoad) {
  // Entries: G.GRF (16 x 16, its own palette), S.SCR.
  pics.Write("G.GRF", Grf(16, 16, 5));
  pics.Write("S.SCR", Scr(6));
  const Screen grf = PictureScreen(16, 16, 5);
  struct Case {
    const char* Name;
    std::vector<uint16_t> Keys;  // before Down
    Dac Restored;                // the palette file read back before the next load
    bool ToggleAfter;
  };
  const Case cases[] = {
      {"the palette file read last", {}, Dac1(), true},
      // Space shows the other file at once; the move reads that same file again.
      {"after Space", {k::kSpace}, Dac2(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<uint16_t> keys = c.Keys;
    keys.push_back(k::kDown);
    keys.push_back(k::kEsc);
    RunSetup setup = ScriptFor(keys);
    setup.KeepAllFrames = true;
    ViewerRun run = Start(setup);
    ASSERT_EQ(run.Waits.size(), keys.size());
    EXPECT_TRUE(run.Shots[0].Video == grf);
    EXPECT_EQ(run.Shots[0].Dac, DacGrf());
    size_t before = c.Keys.size();  // the wait before Down
    EXPECT_TRUE(run.Shots[before].Video == grf);
    if (before > 0) {
      EXPECT_EQ(run.Shots[before].Dac, c.Restored);  // Space: at once, without redraw
    }

    // Down: 32 fade steps, the palette file written to the DAC, then the fade in from black.
    std::vector<size_t> index =
        IndexWrites(run.Trace, run.Waits[before].TraceSize, run.Waits[before + 1].TraceSize);
    ASSERT_EQ(index.size(), 34u);
    Bytes restored = DacData(run.Trace, index[32], index[33]);
    EXPECT_EQ(restored, Bytes(c.Restored.begin(), c.Restored.end()));
    // The old picture was seen in the palette file's colours before the new one faded in.
    bool seen = std::any_of(host.Frames().begin(), host.Frames().end(),
                            [&](const auto& f) { return f.Video == grf && f.Dac == c.Restored; });
    EXPECT_TRUE(seen);
    EXPECT_TRUE(run.Shots[before + 1].Video == FilledScreen(6));
    EXPECT_EQ(run.Shots[before + 1].Dac, c.Restored);
    EXPECT_EQ(run.Waits[before + 1].PaletteToggle, c.ToggleAfter);
    EXPECT_FALSE(decoding::State.PaletteFromPicture);
  }
}

}  // namespace
}  // namespace viewer_test
