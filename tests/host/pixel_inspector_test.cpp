// SPDX-License-Identifier: GPL-3.0-or-later
// The pixel inspector's title text and the monitor's choice of renderer.
#include "host/pixel_inspector.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/renderer_choice.h"

namespace {

// A hand-made 320x200 screen of palette indexes and a 768-byte DAC table go to the inspector, and
// its whole answer is compared as one string. The pixel at x, y is byte y * 320 + x, and its
// colour starts at DAC byte 3 * index, so each expected text follows from the few bytes set here.
// The renderer choice is then checked over its three arguments.
TEST(PixelInspector, TextNamesPositionIndexAndTheColourAsShown) {
  std::vector<uint8_t> pixels(64000, 0), dac(768, 0);
  pixels[0] = 255;
  pixels[199 * 320 + 319] = 1;
  pixels[100 * 320 + 160] = 42;
  for (int c = 0; c < 3; ++c) dac[3 * 255 + c] = 63;
  dac[3 * 1] = 1, dac[3 * 1 + 1] = 32, dac[3 * 1 + 2] = 62;
  dac[3 * 42] = 42;
  EXPECT_EQ(host::InspectorText(0, 0, pixels.data(), dac.data()),
            "0, 0: index 255, #FFFFFF (DAC 63 63 63)");
  // 6-bit v shows as (v << 2) | (v >> 4): 1 -> 0x04, 32 -> 0x82, 62 -> 0xFB.
  EXPECT_EQ(host::InspectorText(319, 199, pixels.data(), dac.data()),
            "319, 199: index 1, #0482FB (DAC 1 32 62)");
  EXPECT_EQ(host::InspectorText(160, 100, pixels.data(), dac.data()),
            "160, 100: index 42, #AA0000 (DAC 42 0 0)");
  // Column 320 would land on the first byte of row 1 if it were only turned into an offset, so the
  // range of x must be checked by itself.
  EXPECT_EQ(host::InspectorText(320, 0, pixels.data(), dac.data()), "");
  EXPECT_EQ(host::InspectorText(0, -1, pixels.data(), dac.data()), "");
}

// The first case is the base; each later one changes a single argument, and that alone is enough
// to lose the software driver.
TEST(RendererChoice, SoftwareOnlyOnX11WithoutAGpuAndWithoutTheUsersChoice) {
  EXPECT_EQ(host::ChooseRenderDriver("x11", false, false), "software");
  EXPECT_EQ(host::ChooseRenderDriver("x11", true, false), "");
  EXPECT_EQ(host::ChooseRenderDriver("x11", false, true), "");
  EXPECT_EQ(host::ChooseRenderDriver("wayland", false, false), "");
  EXPECT_EQ(host::ChooseRenderDriver("windows", false, false), "");
}

}  // namespace
