// SPDX-License-Identifier: GPL-3.0-or-later
// The --watch rules: what to watch for what is shown, and which changes call for a reload.
#include "host/watch_rules.h"

#include <gtest/gtest.h>

namespace {

using host::Change;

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

}  // namespace
