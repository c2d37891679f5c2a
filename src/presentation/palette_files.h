// Palette files: the JASC-PAL text palette and the raw 768-byte palette, read into the image
// store's Palette and scaled to 6 bits.
#pragma once
#include <string>

namespace presentation {

bool LoadTextPalette(const std::string& name);
bool LoadRawPalette(const std::string& name);

}  // namespace presentation
