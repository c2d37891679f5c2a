// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's key table on the scripted host: what each key does under its conditions, judged by
// what reached the ports and the screen between two key waits, and Esc from every state.
#include <gtest/gtest.h>

#include "decoding/image_store.h"
#include "machine/files.h"
#include "pc/dos_clock.h"
#include "viewer_fixtures.h"

namespace viewer_test {
namespace {

namespace k = test_support::keys;

// Each value is a catalogue picked so that a key sits at a limit or outside its condition. The
// sizes matter: the step tables below are worked out from them.
enum class Files { TwoPictures, Pck61, PckThenPicture, TallDat, Dat200, TallObr, Empty };

void WriteFiles(const TempDir& pics, Files files) {
  switch (files) {
    case Files::TwoPictures:
      pics.Write("A.SCR", Scr(1));
      pics.Write("B.SCR", Scr(2));
      break;
    case Files::Pck61:
      // A page holds 60 sprites in 6 rows of 10, so 61 is the smallest count that gives a second
      // page for Right to reach.
      WritePck(pics, "P", "PCK", 61);
      break;
    case Files::PckThenPicture:
      // P.PCK has two pages, so Right on S.SCR would have somewhere to go if the key looked only
      // at a page count left over from the file before.
      WritePck(pics, "P", "PCK", 61);
      pics.Write("S.SCR", Scr(3));
      break;
    case Files::TallDat:
      // 202 rows on a 200-row screen leave 202 - 200 = 2 as the last first row, so two steps of +
      // reach the end and a third must do nothing.
      pics.Write("T.DAT", Dat(202));
      break;
    case Files::Dat200:
      pics.Write("T.DAT", Dat(200));
      break;
    case Files::TallObr:
      // 250 rows would leave room to scroll, so only the file kind can stop + here.
      pics.Write("T.OBR", Obr(32, 250, 9));
      break;
    case Files::Empty:
      pics.Write("NOTES.TXT", "no pictures here");
      break;
  }
}

// What happened between two key waits.
enum class Effect {
  None,            // no port access, the screen and the DAC as they were
  Fade,            // a redraw wrapped in a fade through black (the timer byte is 0x40)
  Redraw,          // a redraw without fade: no timer read, no DAC access, the picture changed
  Palette,         // the other palette file written to the DAC, the picture unchanged
  FadeAndPalette,  // both, from one key word
};

// Indexed by the enumerator's value: the strings must stay in the order of Effect, and a new
// enumerator needs its string here.
const char* Name(Effect e) {
  const char* names[] = {"None", "Fade", "Redraw", "Palette", "FadeAndPalette"};
  return names[static_cast<int>(e)];
}

// Classifies the step by the port accesses recorded between waits `step` and `step + 1` and by the
// two screens at those waits. Wait `step + 1` must exist, which the caller asserts before the
// first call.
Effect Observe(const ViewerRun& run, size_t step) {
  size_t from = run.Waits[step].TraceSize, to = run.Waits[step + 1].TraceSize;
  const auto& before = run.Shots[step];
  const auto& after = run.Shots[step + 1];
  int index = CountAccesses(run.Trace, from, to, 0x3C8, true);
  int latch = CountAccesses(run.Trace, from, to, 0x43, true);
  bool video = before.Video != after.Video;
  // The strictest case: an empty trace range means that not even the retrace status was polled, so
  // a key that redraws the same picture does not pass as None.
  if (from == to && !video && before.Dac == after.Dac) return Effect::None;
  // One timer latch per fade. Fading out writes the DAC index once for each of 32 steps and fading
  // in from black writes it once for all steps: 32 + 1 = 33. A fade through white would give 64
  // and match no case.
  if (latch == 1 && index == 33) return Effect::Fade;
  // The palette file adds one index write of its own to the fade's 33.
  if (latch == 1 && index == 34) return Effect::FadeAndPalette;
  if (latch == 0 && index == 0 && video && before.Dac == after.Dac) return Effect::Redraw;
  if (latch == 0 && index == 1 && !video) return Effect::Palette;
  ADD_FAILURE() << "unexpected accesses in step " << step << ": " << index << " index writes, "
                << latch << " timer latches, picture " << (video ? "changed" : "unchanged");
  // The failure is already recorded, so the step fails even where None was expected.
  return Effect::None;
}

// One key word and the state expected at the wait that follows it. The word holds the scan code in
// its high byte and the character in its low byte, so 0x5020 is Down's scan code with Space's
// character.
struct Step {
  uint16_t Key;
  Effect Expect;
  uint16_t Entry;
  uint8_t Page;
  uint16_t Row;
};

struct KeyCase {
  const char* Name;
  Files Setup;
  std::vector<Step> Steps;
};

class KeyTableTest : public ViewerTest {};

TEST_F(KeyTableTest, EachKeyActsOnlyUnderItsCondition) {
  using E = Effect;
  // Steps of a case run in one session, so each row starts from the state the row before left.
  // Repeating a key at a limit shows that the limit holds after moving there, not just at the
  // start.
  const KeyCase cases[] = {
      {"Up on the first entry", Files::TwoPictures, {{k::kUp, E::None, 0, 0, 0}}},
      {"Down, then Down on the last entry",
       Files::TwoPictures,
       {{k::kDown, E::Fade, 1, 0, 0}, {k::kDown, E::None, 1, 0, 0}}},
      {"Down then Up",
       Files::TwoPictures,
       {{k::kDown, E::Fade, 1, 0, 0}, {k::kUp, E::Fade, 0, 0, 0}}},
      {"keypad 2 and 8 with NumLock",
       Files::TwoPictures,
       {{k::kPad2, E::Fade, 1, 0, 0}, {k::kPad8, E::Fade, 0, 0, 0}}},
      {"Left and Right outside a PCK file",
       Files::TwoPictures,
       {{k::kRight, E::None, 0, 0, 0}, {k::kLeft, E::None, 0, 0, 0}}},
      {"+ and - outside a DAT file",
       Files::TwoPictures,
       {{k::kPlus, E::None, 0, 0, 0}, {k::kMinus, E::None, 0, 0, 0}}},
      {"+ on a tall picture that is no DAT file", Files::TallObr, {{k::kPlus, E::None, 0, 0, 0}}},
      {"Right after a PCK file, on a picture of another kind",
       Files::PckThenPicture,
       {{k::kDown, E::Fade, 1, 0, 0}, {k::kRight, E::None, 1, 0, 0}}},
      {"PCK pages: Right to the last page and Left to the first",
       Files::Pck61,
       {{k::kLeft, E::None, 0, 0, 0},
        {k::kRight, E::Fade, 0, 1, 0},
        {k::kRight, E::None, 0, 1, 0},
        {k::kLeft, E::Fade, 0, 0, 0},
        {k::kLeft, E::None, 0, 0, 0}}},
      {"keypad 6 and 4 with NumLock",
       Files::Pck61,
       {{k::kPad6, E::Fade, 0, 1, 0}, {k::kPad4, E::Fade, 0, 0, 0}}},
      {"+ to the last 200 rows and - back to row 0",
       Files::TallDat,
       {{k::kMinus, E::None, 0, 0, 0},
        {k::kPlus, E::Redraw, 0, 0, 1},
        {k::kPadPlus, E::Redraw, 0, 0, 2},
        {k::kPlus, E::None, 0, 0, 2},
        {k::kMinus, E::Redraw, 0, 0, 1},
        {k::kPadMinus, E::Redraw, 0, 0, 0},
        {k::kMinus, E::None, 0, 0, 0}}},
      {"+ and - on a DAT picture of 200 rows",
       Files::Dat200,
       {{k::kPlus, E::None, 0, 0, 0}, {k::kMinus, E::None, 0, 0, 0}}},
      {"Space reads the other palette file",
       Files::TwoPictures,
       {{k::kSpace, E::Palette, 0, 0, 0}, {k::kSpace, E::Palette, 0, 0, 0}}},
      {"a key without a row", Files::TwoPictures, {{0x1E61, E::None, 0, 0, 0}}},
      {"both dispatches run for one key word (Down's scan code, Space's character)",
       Files::TwoPictures,
       {{0x5020, E::FadeAndPalette, 1, 0, 0}}},
      {"empty catalogue: only Space acts",
       Files::Empty,
       {{k::kDown, E::None, 0, 0, 0},
        {k::kUp, E::None, 0, 0, 0},
        {k::kRight, E::None, 0, 0, 0},
        {k::kLeft, E::None, 0, 0, 0},
        {k::kPlus, E::None, 0, 0, 0},
        {k::kMinus, E::None, 0, 0, 0},
        {k::kSpace, E::Palette, 0, 0, 0}}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A directory of its own for each case keeps the pictures of earlier cases out of the
    // catalogue.
    TempDir dir;
    WriteFiles(dir, c.Setup);
    std::vector<uint16_t> script;
    for (const Step& s : c.Steps) script.push_back(s.Key);
    // Without Esc the run would end with the exhausted script's code instead of 0. Esc also adds
    // no wait, so n steps give n + 1 waits.
    script.push_back(k::kEsc);
    RunSetup setup = ScriptFor(script);
    setup.Args = {dir.Path()};
    ViewerRun run = Start(setup);
    ASSERT_EQ(run.ExitCode, 0);
    ASSERT_EQ(run.Waits.size(), c.Steps.size() + 1);
    // Taken from the run and then tracked by hand. True means that paleta2.pal is next: from true,
    // two Spaces must show Dac2 and then Dac1.
    bool toggle = run.Waits[0].PaletteToggle;
    for (size_t i = 0; i < c.Steps.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "step " << i);
      const Step& s = c.Steps[i];
      Effect seen = Observe(run, i);
      EXPECT_EQ(seen, s.Expect) << Name(seen) << " instead of " << Name(s.Expect);
      const KeyWait& after = run.Waits[i + 1];
      EXPECT_EQ(after.CurrentEntry, s.Entry);
      EXPECT_EQ(after.CurrentPage, s.Page);
      EXPECT_EQ(after.FirstRow, s.Row);
      if (s.Expect == Effect::Palette || s.Expect == Effect::FadeAndPalette) {
        // The palette file that the toggle named is now in the DAC.
        EXPECT_EQ(run.Shots[i + 1].Dac, toggle ? Dac2() : Dac1());
        toggle = !toggle;
      }
      // Checked after every step, so a key that should leave the palette alone must not flip the
      // toggle either.
      EXPECT_EQ(after.PaletteToggle, toggle);
    }
  }
}

// The cases share one catalogue and differ in the keys pressed before Esc. The same exit checks
// follow each of them, whatever was on the screen.
TEST_F(KeyTableTest, EscEndsTheProgramFromEveryState) {
  struct Case {
    const char* Name;
    std::vector<uint16_t> Keys;  // before Esc
    bool EmptyCatalogue;
  };
  // The catalogue: D.DAT, C.PCK, B.OBR, A.GRF.
  pics.Write("D.DAT", Dat(210));
  WritePck(pics, "C", "PCK", 61);
  // The header promises 10 x 10 = 100 pixels and only 3 follow.
  pics.Write("B.OBR", Bytes{0, 10, 0, 10, 1, 2, 3});  // too short: fails to load
  pics.Write("A.GRF", Grf(16, 16, 5));
  const Case cases[] = {
      {"at start", {}, false},
      {"on the DAT picture, scrolled", {k::kPlus}, false},
      {"after Space", {k::kSpace}, false},
      {"on PCK page 1", {k::kDown, k::kRight}, false},
      {"on the failure screen", {k::kDown, k::kDown}, false},
      {"on a picture with its own palette", {k::kDown, k::kDown, k::kDown}, false},
      {"on an empty catalogue", {k::kDown, k::kSpace}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<uint16_t> keys = c.Keys;
    keys.push_back(k::kEsc);
    RunSetup setup = ScriptFor(keys);
    // This path is never created, so no entry is found and Down has nothing to move to.
    if (c.EmptyCatalogue) setup.Args = {work.File("nothing-here")};
    ViewerRun run = Start(setup);
    EXPECT_EQ(run.ExitCode, 0);
    // Equal counts show that the program took the whole script and did not stop before Esc.
    EXPECT_EQ(host.KeysDelivered(), setup.Keys.size());
    ASSERT_FALSE(host.Modes().empty());
    EXPECT_EQ(host.Modes().back().Mode, 0x03);
    int requests = 0;
    pc::DosClockRequests(&requests);
    // One request for the date and one for the time; a different count would mean that the exit
    // actions were skipped or ran twice.
    EXPECT_EQ(requests, 2);
    EXPECT_FALSE(machine::IsOpen(decoding::State.ImageFile));
  }
}

// The script holds no Esc, so the host ends the run. The text mode and the clock must still be
// restored, while the exit code stays the host's.
TEST_F(KeyTableTest, ARunOutOfKeysEndsThroughTheExitActionsWithItsOwnCode) {
  pics.Write("A.SCR", Scr(1));
  ViewerRun run = Start(ScriptFor({k::kSpace}));
  EXPECT_EQ(run.ExitCode, test_support::kScriptExhausted);
  // The first wait receives Space; the second is recorded before the host finds that no key is
  // left.
  EXPECT_EQ(run.Waits.size(), 2u);
  ASSERT_FALSE(host.Modes().empty());
  EXPECT_EQ(host.Modes().back().Mode, 0x03);
  int requests = 0;
  pc::DosClockRequests(&requests);
  EXPECT_EQ(requests, 2);
}

}  // namespace
}  // namespace viewer_test
