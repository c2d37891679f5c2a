// SPDX-License-Identifier: GPL-3.0-or-later
// The DAC operations and the six fades: values at chosen steps, end states, the port order of
// whole fades (index writes against retrace waits), and that no fade touches the Palette.
#include "presentation/palette_dac.h"

#include <gtest/gtest.h>

#include "decoding/image_store.h"
#include "machine/startup_clock.h"
#include "pc/ports.h"
#include "presentation_test_support.h"

namespace {

using presentation_test::Bytes;
using presentation_test::DacNow;
using presentation_test::DacPasses;
using presentation_test::PaletteNow;
using presentation_test::TraceShape;

using FadeFn = void (*)(uint16_t);
using Rgb = std::array<int, 3>;

constexpr int kEntry = 7;  // the entry the value cases look at

// The tests work on shared state: the Palette, the DAC, the vsync flag and the port trace. Where
// passes or port order are checked, the trace is cleared after the preparation and just before the
// operation, because accesses made by the preparation would otherwise count as the operation's
// own. SetUp runs again for each test, so none depends on what another left behind.
class Dac : public ::testing::Test {
 protected:
  void SetUp() override { presentation_test::StartPc(); }
  void SetEntry(int e, Rgb rgb) {
    for (int c = 0; c < 3; ++c) decoding::Store.Palette[3 * e + c] = static_cast<uint8_t>(rgb[c]);
  }
  // A palette of every 6-bit value, three times over.
  void FillVariedPalette() {
    // 37 is odd, so multiplying by it modulo 64 reaches all 64 values in each run of 64 bytes: 0,
    // 37, 10, 47 and so on. Neighbouring components differ, so a swapped or shifted component
    // shows up.
    for (int i = 0; i < 768; ++i) decoding::Store.Palette[i] = static_cast<uint8_t>((i * 37) % 64);
  }
};

Rgb At(const Bytes& b, int e) {
  return {b[3 * e], b[3 * e + 1], b[3 * e + 2]};
}

// One fade run and the colour expected in one of its passes. The pass counts from 0 and must be
// below steps, since it indexes the list of recorded passes.
struct FadeStepCase {
  const char* fade_name;
  FadeFn fade;
  uint16_t steps;
  Rgb entry;
  size_t pass;  // which written pass, in the order written
  Rgb want;
};

// With n steps the weights run over n - 1 intervals, so the first pass is exactly the start and
// the last exactly the end. Black: 63 * 1 / 31 gives 2 in pass 1. White adds a truncated part of
// the distance to 63: 10 + 53 * 16 / 31 = 10 + 27 = 37. Grey is the base of its own fades, not the
// colour: for {10, 20, 40} it is 70 / 3 = 23, and red at weight 16 is 23 - 13 * 16 / 31 = 23 - 6 =
// 17. Starting from the colour, 10 + 13 * 15 / 31 would give 16.
const FadeStepCase kStepCases[] = {
    {"InFromBlack", presentation::FadeInFromBlack, 32, {63, 31, 1}, 0, {0, 0, 0}},
    {"InFromBlack", presentation::FadeInFromBlack, 32, {63, 31, 1}, 1, {2, 1, 0}},
    {"InFromBlack", presentation::FadeInFromBlack, 32, {63, 31, 1}, 2, {4, 2, 0}},
    {"InFromBlack", presentation::FadeInFromBlack, 32, {63, 31, 1}, 3, {6, 3, 0}},
    {"InFromBlack", presentation::FadeInFromBlack, 32, {63, 31, 1}, 30, {60, 30, 0}},
    {"InFromBlack", presentation::FadeInFromBlack, 32, {63, 31, 1}, 31, {63, 31, 1}},
    {"OutToBlack", presentation::FadeOutToBlack, 32, {63, 31, 1}, 0, {63, 31, 1}},
    {"OutToBlack", presentation::FadeOutToBlack, 32, {63, 31, 1}, 1, {60, 30, 0}},
    {"OutToBlack", presentation::FadeOutToBlack, 32, {63, 31, 1}, 31, {0, 0, 0}},
    {"OutToWhite", presentation::FadeOutToWhite, 32, {10, 63, 0}, 0, {10, 63, 0}},
    {"OutToWhite", presentation::FadeOutToWhite, 32, {10, 63, 0}, 1, {11, 63, 2}},
    {"OutToWhite", presentation::FadeOutToWhite, 32, {10, 63, 0}, 16, {37, 63, 32}},
    {"OutToWhite", presentation::FadeOutToWhite, 32, {10, 63, 0}, 31, {63, 63, 63}},
    {"InFromWhite", presentation::FadeInFromWhite, 32, {10, 63, 0}, 0, {63, 63, 63}},
    {"InFromWhite", presentation::FadeInFromWhite, 32, {10, 63, 0}, 1, {61, 63, 60}},
    {"InFromWhite", presentation::FadeInFromWhite, 32, {10, 63, 0}, 31, {10, 63, 0}},
    // Unscaled bytes above 63: the negative quotient truncates toward zero (flooring would give
    // 195, 248, 63).
    {"OutToWhite", presentation::FadeOutToWhite, 32, {200, 255, 64}, 1, {196, 249, 64}},
    {"InFromWhite", presentation::FadeInFromWhite, 32, {200, 255, 64}, 30, {196, 249, 64}},
    {"OutToGrey", presentation::FadeOutToGrey, 32, {10, 20, 40}, 0, {10, 20, 40}},
    {"OutToGrey", presentation::FadeOutToGrey, 32, {10, 20, 40}, 15, {17, 22, 31}},
    {"OutToGrey", presentation::FadeOutToGrey, 32, {10, 20, 40}, 31, {23, 23, 23}},
    {"InFromGrey", presentation::FadeInFromGrey, 32, {10, 20, 40}, 0, {23, 23, 23}},
    {"InFromGrey", presentation::FadeInFromGrey, 32, {10, 20, 40}, 1, {23, 23, 23}},
    {"InFromGrey", presentation::FadeInFromGrey, 32, {10, 20, 40}, 16, {17, 22, 31}},
    {"InFromGrey", presentation::FadeInFromGrey, 32, {10, 20, 40}, 31, {10, 20, 40}},
    {"InFromGrey", presentation::FadeInFromGrey, 32, {2, 2, 3}, 0, {2, 2, 2}},
    {"InFromGrey", presentation::FadeInFromGrey, 32, {255, 0, 0}, 16, {172, 42, 42}},
    {"InFromBlack", presentation::FadeInFromBlack, 2, {40, 41, 42}, 0, {0, 0, 0}},
    {"InFromBlack", presentation::FadeInFromBlack, 2, {40, 41, 42}, 1, {40, 41, 42}},
    {"OutToWhite", presentation::FadeOutToWhite, 2, {40, 41, 42}, 1, {63, 63, 63}},
    {"InFromGrey", presentation::FadeInFromGrey, 3, {0, 0, 63}, 1, {11, 11, 42}},
    // One step: the end state, written once.
    {"InFromBlack", presentation::FadeInFromBlack, 1, {40, 41, 42}, 0, {40, 41, 42}},
    {"OutToBlack", presentation::FadeOutToBlack, 1, {40, 41, 42}, 0, {0, 0, 0}},
    {"OutToWhite", presentation::FadeOutToWhite, 1, {40, 41, 42}, 0, {63, 63, 63}},
    {"InFromWhite", presentation::FadeInFromWhite, 1, {40, 41, 42}, 0, {40, 41, 42}},
    {"OutToGrey", presentation::FadeOutToGrey, 1, {40, 41, 45}, 0, {42, 42, 42}},
    {"InFromGrey", presentation::FadeInFromGrey, 1, {40, 41, 45}, 0, {40, 41, 45}},
};

TEST_F(Dac, FadeValuesAtChosenSteps) {
  for (const FadeStepCase& c : kStepCases) {
    SCOPED_TRACE(std::string(c.fade_name) + " n=" + std::to_string(c.steps) + " pass " +
                 std::to_string(c.pass));
    // The trace is cleared for each case, so the passes collected below belong to this fade alone
    // and pass 0 is its first.
    pc::ClearPortTrace();
    SetEntry(kEntry, c.entry);
    c.fade(c.steps);
    const std::vector<Bytes> passes = DacPasses();
    // This has to stop the test rather than just record a failure, because the next line indexes
    // the list by a pass number that is valid only if every step wrote its pass.
    ASSERT_EQ(passes.size(), c.steps);
    EXPECT_EQ(At(passes[c.pass], kEntry), c.want);
  }
}

// One row per fade: how often it sets the DAC index, and what the DAC must hold afterwards. The
// negative codes in end stand for results that depend on the Palette and so cannot be given as one
// byte.
struct WholeFade {
  const char* name;
  FadeFn fade;
  bool one_index_write;
  int end;  // -1 the Palette, -2 the grey version, else that value in every byte
};

const WholeFade kFades[] = {
    {"FadeInFromBlack", presentation::FadeInFromBlack, true, -1},
    {"FadeOutToBlack", presentation::FadeOutToBlack, false, 0},
    {"FadeOutToWhite", presentation::FadeOutToWhite, false, 63},
    {"FadeInFromWhite", presentation::FadeInFromWhite, false, -1},
    {"FadeOutToGrey", presentation::FadeOutToGrey, false, -2},
    {"FadeInFromGrey", presentation::FadeInFromGrey, false, -1},
};

std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

TEST_F(Dac, WholeFadesPortOrderAndEndState) {
  FillVariedPalette();
  const Bytes palette = PaletteNow();
  // The expected grey is the sum of the three components divided once, rounding down. Entry 0 of
  // the varied palette is 0, 37, 10, so all three of its grey bytes are 47 / 3 = 15.
  Bytes grey;
  for (int e = 0; e < 256; ++e) {
    const int q = (palette[3 * e] + palette[3 * e + 1] + palette[3 * e + 2]) / 3;
    for (int c = 0; c < 3; ++c) grey[3 * e + c] = static_cast<uint8_t>(q);
  }
  for (const WholeFade& f : kFades) {
    // The counts cover an ordinary fade, one with only a first and a last pass, one that writes
    // just the end state, and zero, which must write nothing.
    for (int steps : {32, 2, 1, 0}) {
      for (bool vsync : {true, false}) {
        SCOPED_TRACE(std::string(f.name) + " n=" + std::to_string(steps) +
                     (vsync ? " vsync" : " no vsync"));
        // The flag is set before SetDacBlack because that call waits for retrace too when vsync is
        // on. Its accesses are dropped by the ClearPortTrace below, after the DAC contents have
        // been noted.
        machine::State.VsyncEnabled = vsync;
        presentation::SetDacBlack();  // a known DAC before the fade
        const Bytes before = DacNow();
        pc::ClearPortTrace();
        f.fade(static_cast<uint16_t>(steps));

        const std::string step = vsync ? "W" : "";
        // Appended, not concatenated: GCC 12 at -O3 misreads "I" + string as an overlapping copy.
        std::string want;
        // A fade with one index write relies on the DAC index wrapping to 0 after 256 entries, so
        // later passes need only data. For two steps with vsync this gives IWDWD, against WIDWID
        // for the others; without vsync, IDD and IDID. With zero steps the expected trace stays
        // empty.
        if (steps != 0 && f.one_index_write) want.append("I").append(Repeat(step + "D", steps));
        if (steps != 0 && !f.one_index_write) want = Repeat(step + "ID", steps);
        EXPECT_EQ(TraceShape(), want);
        Bytes end;
        if (f.end == -1) end = palette;
        if (f.end == -2) end = grey;
        if (f.end >= 0) end.fill(static_cast<uint8_t>(f.end));
        // With zero steps the DAC must still hold what was noted before the call, even for a fade
        // whose usual end state is white or the Palette.
        EXPECT_EQ(DacNow(), steps == 0 ? before : end);
        // The reference copy was taken once, before all the loops, so a change made by any earlier
        // combination would also fail here.
        EXPECT_EQ(PaletteNow(), palette);
      }
    }
  }
}

// Only the order of port accesses is checked here, not the values. Operations that write the DAC
// wait for retrace when vsync is on; reading it gives the same trace either way, and ClearPalette
// touches no port.
TEST_F(Dac, SinglePassOperations) {
  struct Case {
    const char* name;
    void (*op)();
    const char* shape_vsync;
    const char* shape_no_vsync;
  };
  const Case cases[] = {
      {"WritePaletteToDac", presentation::WritePaletteToDac, "WID", "ID"},
      {"SetDacBlack", presentation::SetDacBlack, "WID", "ID"},
      {"SetDacWhite", presentation::SetDacWhite, "WID", "ID"},
      {"ReadPaletteFromDac", presentation::ReadPaletteFromDac, "Rr", "Rr"},
      {"ClearPalette", presentation::ClearPalette, "", ""},
  };
  for (const Case& c : cases) {
    for (bool vsync : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (vsync ? " vsync" : " no vsync"));
      machine::State.VsyncEnabled = vsync;
      pc::ClearPortTrace();
      c.op();
      EXPECT_EQ(TraceShape(), vsync ? c.shape_vsync : c.shape_no_vsync);
    }
  }
}

TEST_F(Dac, ValuesMoveBetweenPaletteAndDac) {
  FillVariedPalette();  // holds all 64 DAC values
  const Bytes palette = PaletteNow();
  presentation::WritePaletteToDac();
  EXPECT_EQ(DacNow(), palette);

  // Clearing the Palette first makes the read that follows meaningful: the colours can only come
  // back from the DAC.
  presentation::ClearPalette();
  EXPECT_EQ(PaletteNow(), Bytes{});
  EXPECT_EQ(DacNow(), palette);  // the DAC is not touched
  presentation::ReadPaletteFromDac();
  EXPECT_EQ(PaletteNow(), palette);
  presentation::WritePaletteToDac();  // read then write leaves the DAC as it was
  EXPECT_EQ(DacNow(), palette);

  Bytes all;
  presentation::SetDacWhite();
  all.fill(63);
  EXPECT_EQ(DacNow(), all);
  presentation::SetDacBlack();
  all.fill(0);
  EXPECT_EQ(DacNow(), all);
  EXPECT_EQ(PaletteNow(), palette);

  // After any fade, writing the Palette restores the picture's colours.
  presentation::FadeOutToGrey(32);
  // The fade left grey in the DAC, and this write brings the colours back only because the Palette
  // itself was never faded.
  presentation::WritePaletteToDac();
  EXPECT_EQ(DacNow(), palette);
}

}  // namespace
