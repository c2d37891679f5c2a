// SPDX-License-Identifier: GPL-3.0-or-later
// Which SDL renderer the monitor asks for: the GPU's where the machine has one, SDL's software
// renderer where the only OpenGL there could be is a software rasteriser (no GPU render node on an
// X11 display, as under Xvfb or in a virtual machine without graphics), whose start costs tens of
// milliseconds of shader compilation for no gain.
#pragma once
#include <string>

namespace host {

// The render driver to ask SDL for ("software"), or empty for SDL's own choice: software only on
// the x11 video driver without a GPU render node, and never when the user chose a driver
// (SDL_RENDER_DRIVER set).
std::string ChooseRenderDriver(const std::string& video_driver, bool has_gpu_render_node,
                               bool user_chose_driver);

// True when /dev/dri holds a render node (renderD*), that is, when a GPU driver is loaded.
bool HasGpuRenderNode();

}  // namespace host
