// SPDX-License-Identifier: GPL-3.0-or-later
// What the viewer shows of a graphics file, as an indexed PNG: the file's bytes decoded by the
// viewer's own loader and drawn by its own blitter onto screens of 320 x 200 in the background
// colour 255, as the viewer draws them: one screen per page of 60 sprites for a PCK (in cells of
// 32 x 33, ten to a row), one screen for a picture, and for a picture taller than the screen (a
// DAT strip) one screen as tall as the picture, every row where the scroll shows it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace toolkit {

// The preview of the file `name` (a name without directory, by whose rules the loader reads it)
// whose bytes are `file` (and a PCK's TAB `tab`), with `palette` (256 entries of 8-bit red, green,
// blue) as its PLTE. `scratch` is a directory where the bytes may be put for the loader (a hidden
// folder is made there and removed again). False with the reason.
bool PreviewPng(const std::string& name, const std::vector<uint8_t>& file,
                const std::vector<uint8_t>& tab, const uint8_t palette[768],
                const std::string& scratch, std::vector<uint8_t>* png, std::string* reason);

}  // namespace toolkit
