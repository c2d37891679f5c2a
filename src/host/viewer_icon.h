// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's icon, drawn from a few rectangles: a monitor whose screen shows a palette of
// colour cells. The same shapes make desktop/dosgfx-viewer.svg.
#pragma once
#include <cstdint>

namespace host {

constexpr int kIconSide = 32;

// The icon as kIconSide x kIconSide ARGB pixels (row by row; transparent around the monitor).
void DrawViewerIcon(uint32_t argb[kIconSide * kIconSide]);

}  // namespace host
