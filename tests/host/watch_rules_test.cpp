// SPDX-License-Identifier: GPL-3.0-or-later
// The --watch rules: what to watch for what is shown, which changes call for a reload, when a
// burst of them ends, and the specs handed to the watcher's thread.
#include "host/watch_rules.h"

#include <gtest/gtest.h>

namespace {

using host::Change;
using Ms = std::chrono::milliseconds;

pc::ShownState Shown(const char* name, pc::ShownPalette palette) {
  pc::ShownState s;
  s.Directory = "pictures-that-are-not-there";
  s.Name = name;
  s.Palette = palette;
  s.Reported = true;
  return s;
}

TEST(WatchRules, WatchTheFileItsTabAndThePaletteFilesThatMatter) {
  const struct {
    pc::ShownState State;
    const char* Tab;
    std::vector<std::string> Palettes;
  } cases[] = {
      {Shown("ROBOT.OBR", pc::ShownPalette::File1), "", {"paleta1.pal"}},
      {Shown("ROBOTS.PCK", pc::ShownPalette::File2), "ROBOTS.TAB", {"paleta2.pal"}},
      {Shown("mix.pck.scr", pc::ShownPalette::File1), "mix.TAB", {"paleta1.pal"}},
      {Shown("NEBULA.GRF", pc::ShownPalette::Own), "", {"paleta1.pal", "paleta2.pal"}},
      {Shown("A.SCR", pc::ShownPalette::VgaColours), "", {"paleta1.pal", "paleta2.pal"}},
  };
  for (const auto& c : cases) {
    const host::WatchSpec spec = host::SpecForShown(c.State);
    EXPECT_EQ(spec.Directory, "pictures-that-are-not-there");
    EXPECT_EQ(spec.Shown, c.State.Name);
    EXPECT_EQ(spec.Tab, c.Tab) << c.State.Name;
    EXPECT_EQ(spec.Palettes, c.Palettes) << c.State.Name;
  }
  EXPECT_EQ(host::SpecForShown(Shown("", pc::ShownPalette::File1)).Shown, "");
}

// One history of changes, in order: each with whether it calls for a reload.
TEST(WatchRules, ReloadForTheFileShownItsTabPalettesInUseAndFilesThatJoinOrLeave) {
  host::WatchRules rules;
  host::WatchSpec spec = host::SpecForShown(Shown("ROBOTS.PCK", pc::ShownPalette::File1));
  rules.Reset(spec, {".", "..", "A.OBR", "ROBOTS.PCK", "ROBOTS.TAB", "notes.txt", ".hidden.SCR"});
  const struct {
    Change What;
    const char* Name;
    bool InViewed;
    bool Matters;
  } history[] = {
      {Change::Written, "ROBOTS.PCK", true, true},       // the file shown, written in place
      {Change::MovedIn, "ROBOTS.TAB", true, true},       // its TAB, replaced by a rename
      {Change::MovedIn, "robots.tab", true, true},       // found in any case, as on open
      {Change::Written, ".dosgfx-Ab12Cd", true, false},  // an import's temporary file
      {Change::MovedOut, ".dosgfx-Ab12Cd", true, false},
      {Change::MovedIn, "A.OBR", true, false},  // another file replaced: nothing to show
      {Change::Written, "A.OBR", true, false},
      {Change::Written, "viewer-0001.png", true, false},  // a screenshot
      {Change::Written, "NEW.SCR", true, true},           // a file joins
      {Change::Written, "NEW.SCR", true, false},          // and is written again
      {Change::Added, "LINK.Dat", true, true},            // a link joins, in any case
      {Change::Removed, "A.OBR", true, true},             // a file leaves
      {Change::Removed, "A.OBR", true, false},
      {Change::MovedOut, "NEW.SCR", true, true},   // renamed away: it leaves
      {Change::MovedIn, "NEWER.SCR", true, true},  // under its new name it joins
      {Change::Added, "DIR.TXT", true, false},
      {Change::Written, "notes.txt", true, false},
      {Change::Written, "paleta1.pal", false, true},  // the palette file in use, either directory
      {Change::Written, "PALETA1.PAL", true, true},
      {Change::Written, "paleta2.pal", false, false},  // the other one
      {Change::Written, "ROBOTS.PCK", false, false},   // of that name in the current directory
      {Change::Added, ".hidden.SCR", true, false},     // hidden names are never listed
  };
  for (const auto& h : history) {
    EXPECT_EQ(rules.Matters(h.What, h.Name, h.InViewed), h.Matters) << h.Name;
  }
}

// Changes at the given times after the first; the burst is told at the first of: kQuietMs after
// the last change, kLongestBurstMs after the first.
TEST(WatchRules, ABurstEndsWhenQuietOrAtItsLongest) {
  static_assert(host::kQuietMs == 100 && host::kLongestBurstMs == 300, "the times below");
  const struct {
    std::vector<int> Changes;
    int EndsAt;
  } cases[] = {
      {{0}, 100},
      {{0, 60}, 160},
      {{0, 90, 180, 270}, 300},  // changes that keep coming end it at its longest
      {{0, 50, 140}, 240},
  };
  const host::Burst::Clock::time_point t0{};
  for (const auto& c : cases) {
    host::Burst burst;
    EXPECT_EQ(burst.WaitMs(t0), -1);  // none open: no time-out
    for (int at : c.Changes) {
      EXPECT_FALSE(burst.Ended(t0 + Ms(at))) << at;
      burst.Add(t0 + Ms(at));
    }
    const host::Burst::Clock::time_point last = t0 + Ms(c.Changes.back());
    EXPECT_EQ(burst.WaitMs(last), c.EndsAt - c.Changes.back() + 1) << c.EndsAt;
    EXPECT_FALSE(burst.Ended(t0 + Ms(c.EndsAt - 1))) << c.EndsAt;
    EXPECT_EQ(burst.WaitMs(t0 + Ms(c.EndsAt)), 0) << c.EndsAt;
    EXPECT_TRUE(burst.Ended(t0 + Ms(c.EndsAt))) << c.EndsAt;
    EXPECT_FALSE(burst.Ended(t0 + Ms(c.EndsAt + 1000))) << c.EndsAt;  // told once
    EXPECT_EQ(burst.WaitMs(t0 + Ms(c.EndsAt)), -1);
  }
}

TEST(WatchRules, TheWatcherTakesTheLatestSpecOnceAndThenTheEnd) {
  host::WatchRequests requests;
  requests.Clear();
  host::WatchSpec spec;
  bool changed = true;
  ASSERT_TRUE(requests.Take(&spec, &changed));
  EXPECT_FALSE(changed);
  requests.Give(host::SpecForShown(Shown("A.OBR", pc::ShownPalette::File1)));
  requests.Give(host::SpecForShown(Shown("B.OBR", pc::ShownPalette::File1)));
  ASSERT_TRUE(requests.Take(&spec, &changed));
  EXPECT_TRUE(changed);
  EXPECT_EQ(spec.Shown, "B.OBR");
  ASSERT_TRUE(requests.Take(&spec, &changed));
  EXPECT_FALSE(changed);
  requests.End();
  EXPECT_FALSE(requests.Take(&spec, &changed));
  requests.Clear();  // a new start
  EXPECT_TRUE(requests.Take(&spec, &changed));
}

}  // namespace
