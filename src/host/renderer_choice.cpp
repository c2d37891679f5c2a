// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor's choice of SDL renderer.
#include "host/renderer_choice.h"

#include <filesystem>
#include <system_error>

namespace host {

// Asks for software rendering only when three conditions hold together; the render node answer can
// come from the scan of /dev/dri below.
std::string ChooseRenderDriver(const std::string& video_driver, bool has_gpu_render_node,
                               bool user_chose_driver) {
  if (user_chose_driver || has_gpu_render_node || video_driver != "x11") return std::string();
  return "software";
}

bool HasGpuRenderNode() {
  std::error_code error;
  std::filesystem::directory_iterator entries("/dev/dri", error);
  // A directory that cannot be opened counts as holding no node.
  if (error) return false;
  for (const auto& entry : entries) {
    // Tests the prefix: renderD128 matches, card0 does not.
    if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
}

}  // namespace host
