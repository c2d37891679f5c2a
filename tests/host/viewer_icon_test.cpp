// SPDX-License-Identifier: GPL-3.0-or-later
// The window icon and the desktop's icon (desktop/dosgfx-viewer.svg) are the same picture.
#include "host/viewer_icon.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The SVG's filled rectangles painted in order, then its one stroked frame (a 1-unit stroke
// centred on a half-unit outline covers the pixels of that outline).
std::vector<uint32_t> RasteriseSvg(const std::string& svg) {
  std::vector<uint32_t> argb(host::kIconSide * host::kIconSide, 0);
  const auto paint = [&](int x0, int y0, int x1, int y1, uint32_t colour) {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) argb[y * host::kIconSide + x] = colour;
    }
  };
  const std::regex filled(
      R"re(<rect x="(\d+)" y="(\d+)" width="(\d+)" height="(\d+)" fill="#([0-9A-F]{6})"/>)re");
  for (std::sregex_iterator m(svg.begin(), svg.end(), filled), end; m != end; ++m) {
    const int x = std::stoi((*m)[1]), y = std::stoi((*m)[2]);
    paint(x, y, x + std::stoi((*m)[3]), y + std::stoi((*m)[4]),
          0xFF000000u | static_cast<uint32_t>(std::stoul((*m)[5], nullptr, 16)));
  }
  const std::regex framed(
      R"re(<rect x="(\d+)\.5" y="(\d+)\.5" width="(\d+)" height="(\d+)" fill="none" stroke="#FFFFFF" stroke-width="1"/>)re");
  for (std::sregex_iterator m(svg.begin(), svg.end(), framed), end; m != end; ++m) {
    const int x0 = std::stoi((*m)[1]), y0 = std::stoi((*m)[2]);
    const int x1 = x0 + std::stoi((*m)[3]), y1 = y0 + std::stoi((*m)[4]);
    paint(x0, y0, x1 + 1, y0 + 1, 0xFFFFFFFFu);
    paint(x0, y1, x1 + 1, y1 + 1, 0xFFFFFFFFu);
    paint(x0, y0, x0 + 1, y1 + 1, 0xFFFFFFFFu);
    paint(x1, y0, x1 + 1, y1 + 1, 0xFFFFFFFFu);
  }
  return argb;
}

TEST(ViewerIcon, WindowIconIsTheDesktopIcon) {
  std::ifstream file(std::string(DOSGFX_SOURCE_DIR) + "/desktop/dosgfx-viewer.svg");
  ASSERT_TRUE(file) << "desktop/dosgfx-viewer.svg";
  std::stringstream text;
  text << file.rdbuf();
  const std::vector<uint32_t> svg = RasteriseSvg(text.str());
  std::vector<uint32_t> icon(host::kIconSide * host::kIconSide, 0x12345678u);
  host::DrawViewerIcon(icon.data());
  int differ = 0;
  for (int i = 0; i < host::kIconSide * host::kIconSide; ++i) differ += icon[i] != svg[i];
  EXPECT_EQ(differ, 0) << "pixels where the window icon and the SVG differ";
  // The picture is not empty: a monitor, opaque, on a transparent ground.
  EXPECT_EQ(icon[0], 0u);
  EXPECT_EQ(icon[10 * host::kIconSide + 16] >> 24, 0xFFu);
}

}  // namespace
