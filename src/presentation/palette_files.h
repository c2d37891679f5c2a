// SPDX-License-Identifier: GPL-3.0-or-later
// Palette files: the JASC-PAL text palette and the raw 768-byte palette, read into the image
// store's Palette and scaled to 6 bits.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace presentation {

constexpr uint32_t kRawPaletteSize = 768;

bool LoadTextPalette(const std::string& name);
bool LoadRawPalette(const std::string& name);

// The same readers without the final scaling: the Palette then holds the file's 8-bit values
// (the toolkit exports them as they are). Same results as the Load operations.
bool ReadTextPalette(const std::string& name);
bool ReadRawPalette(const std::string& name);

// The number conversion of a palette token: optional leading tabs, an optional "+", then decimal
// digits, or "$" and hexadecimal digits (either case), "%" and binary digits, or "&" and octal
// digits. False for an empty token, a sign "-", a prefix without digits, any character that is not
// a digit of the base, or a value beyond 32 bits; *value is then 0.
bool ConvertUnsigned(const char* text, size_t length, uint32_t* value);

}  // namespace presentation
