// SPDX-License-Identifier: GPL-3.0-or-later
// The window title's texts: what is shown (directory, file, page, palette, failure screen), the
// pixel inspector after the file's name, and names that are not UTF-8 shown with U+FFFD.
#include "host/title_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using pc::ShownPalette;

// Builds the state a program would report and compares the title texts made from it, character for
// character. One table covers the plain title, with its directory, file, page, palette and load
// failure; the second test covers the inspector's title, which adds the pixel's text after the
// file name. Both send names that are not valid UTF-8 through the same replacement.
pc::ShownState Shown(const char* directory, const char* name, uint16_t page, uint16_t pages,
                     ShownPalette palette, bool loads = true) {
  pc::ShownState s;
  s.Directory = directory;
  s.Name = name;
  s.Page = page;
  s.PageCount = pages;
  s.Palette = palette;
  s.Loads = loads;
  // The states go straight to the title functions and not through pc::SetShown, so the flag is set
  // by hand.
  s.Reported = true;
  return s;
}

TEST(TitleText, NamesTheFileItsPageAndItsColours) {
  // The cases differ in which parts are left out: no file name means no palette, and a page count
  // of 0 means no page. A directory that already ends in a slash gets no second one. Each invalid
  // byte becomes its own U+FFFD, so the two after the D give two marks, while the valid two-byte
  // letter in the next-to-last case passes unchanged.
  const struct {
    pc::ShownState State;
    const char* Title;
  } cases[] = {
      {pc::ShownState{}, "viewer"},  // before the program says what it shows
      {Shown(".", "", 0, 0, ShownPalette::File1), "viewer \u2014 ."},
      {Shown(".", "SUNSET.SCR", 0, 0, ShownPalette::File1),
       "viewer \u2014 ./SUNSET.SCR, paleta1.pal"},
      {Shown("/g/GFX", "ROBOTS.PCK", 2, 3, ShownPalette::File2),
       "viewer \u2014 /g/GFX/ROBOTS.PCK, page 2 of 3, paleta2.pal"},
      {Shown("/g/GFX/", "NEBULA.GRF", 0, 0, ShownPalette::Own),
       "viewer \u2014 /g/GFX/NEBULA.GRF, own palette"},
      {Shown("/", "A.OBR", 0, 0, ShownPalette::VgaColours), "viewer \u2014 /A.OBR, VGA colours"},
      {Shown("B\u00fccher", "BAD.SCR", 0, 0, ShownPalette::File1, false),
       "viewer \u2014 B\u00fccher/BAD.SCR, paleta1.pal (does not load)"},
      {Shown("D\xe9\xff", "\xe9.OBR", 0, 0, ShownPalette::File1),
       "viewer \u2014 D\uFFFD\uFFFD/\uFFFD.OBR, paleta1.pal"},
  };
  for (const auto& c : cases) EXPECT_EQ(host::ShownTitle(c.State), c.Title);
}

TEST(TitleText, InspectorNamesTheFileThenThePixel) {
  std::vector<uint8_t> pixels(64000, 0), dac(768, 0);
  pixels[100 * 320 + 160] = 42;
  // Only the red byte of entry 42 is set: 42 widens to (42 << 2) | (42 >> 4) = 168 | 2 = 170,
  // which is the AA in the expected text.
  dac[3 * 42] = 42;
  EXPECT_EQ(host::InspectorTitle(Shown("/g", "ROBOT.OBR", 0, 0, ShownPalette::File1), 160, 100,
                                 pixels.data(), dac.data()),
            "viewer \u2014 ROBOT.OBR \u2014 160, 100: index 42, #AA0000 (DAC 42 0 0)");
  // With no file name the title drops the name together with its dash, and the directory does not
  // take its place.
  EXPECT_EQ(host::InspectorTitle(Shown("/g", "", 0, 0, ShownPalette::File1), 0, 0, pixels.data(),
                                 dac.data()),
            "viewer \u2014 0, 0: index 0, #000000 (DAC 0 0 0)");
  EXPECT_EQ(host::InspectorTitle(Shown("/g", "\xff.SCR", 0, 0, ShownPalette::File1), 0, 0,
                                 pixels.data(), dac.data()),
            "viewer \u2014 \uFFFD.SCR \u2014 0, 0: index 0, #000000 (DAC 0 0 0)");
}

}  // namespace
