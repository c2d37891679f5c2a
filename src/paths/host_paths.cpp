// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux host's paths: '/' alone separates, and names are compared byte for byte.
#include "paths/paths.h"

namespace paths {

Style HostStyle() {
  return Style::kPosix;
}

std::string NameKey(std::string_view name) {
  return std::string(name);
}

}  // namespace paths
